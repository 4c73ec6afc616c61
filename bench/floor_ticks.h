// The floor of the tick benchmarks: the system calls one tick of each effect
// makes, in the tick's order and to the same targets (under Wine a read right
// after a move costs more than one before it), with none of the program
// around them. Sys supplies Read() (the cursor, with .x and .y), Width(),
// Height(), Move(x, y) and ScreenSaver() (the request, sent to the floor's
// own window). bench_effects checks on the simulator that each makes the
// calls of a real tick in the same state.
#pragma once

namespace floor_ticks {

// The hand moved the cursor a little: 10 reads, 2 size queries, 1 move.
template <class Sys>
void Inertia(Sys& s) {
    const auto at = s.Read();
    s.Read();
    s.Read();
    s.Read();
    s.Read();
    s.Width();
    s.Read();
    s.Height();
    s.Read();
    s.Read();
    s.Move(at.x + 2, at.y);
    s.Read();
    s.Read();
}

// At the top left corner: 6 reads, 4 size queries, 2 moves.
template <class Sys>
void Jump(Sys& s) {
    s.Read();
    const int y = s.Read().y;
    s.Move(s.Width() - 2, y);
    s.Read();
    const int targetY = s.Height() - 2;
    s.Move(s.Read().x, targetY);
    s.Read();
    s.Width();
    s.Read();
    s.Height();
}

// Resting in the saver's corner: 2 reads, 2 size queries, the request.
template <class Sys>
void Saver(Sys& s) {
    s.Read();
    s.Read();
    s.Height();
    s.Height();
    s.ScreenSaver();
}

}  // namespace floor_ticks
