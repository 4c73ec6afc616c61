// The floor of the tick benchmarks: the system calls one tick of each effect
// makes, in the tick's order and to the same targets (under Wine a read right
// after a move costs more than one before it), with none of the program
// around them. Sys supplies Read() (the cursor, with .x and .y), Monitors()
// (the visible monitors' count), Width(), Height(), Enumerate() (the
// monitors' bounding box from enumerating them, with .w and .h), Move(x, y) and
// ScreenSaver() (the request, sent to the floor's own window), and the reads
// that tell whether an effect stands aside: Key(vk), CursorFlags(), Clip(),
// Front() (the foreground window, or 0), WindowRect(window), Checked() (the
// monitors enumerated, each asked whether it is a mirror) and
// AutoHide(edge, w, h) (an auto-hide bar on that edge of a w x h monitor).
// bench_effects checks on the simulator that each makes the calls of a real
// tick in the same state.
#pragma once

#include <initializer_list>

namespace floor_ticks {

// The effects' periods, as the program's timers have them (bench_effects
// checks them against the program).
constexpr unsigned kInertiaMs = 50, kJumpMs = 30, kSaverMs = 1000;

struct Size {
    int w = 0, h = 0;
};

// The layout a tick reads first: the monitors enumerated, and the count of
// the visible ones (more enumerated than that would be filtered). With
// several monitors the floor aims at their bounding box, where the tick aims
// at its row's or column's end: the same calls.
template <class Sys>
Size Layout(Sys& s) {
    const auto box = s.Enumerate();
    s.Monitors();
    return {box.w, box.h};
}

// Where an effect would act, whether it stands aside, with no state holding:
// the five buttons, the cursor's flags, the clip and the window in front.
template <class Sys>
void AsideReads(Sys& s) {
    for (const int vk : {1, 2, 4, 5, 6}) s.Key(vk);
    s.CursorFlags();
    s.Clip();
    if (const auto front = s.Front()) s.WindowRect(front);
}

// Off the edges: the layout, 10 reads, 1 move. After the hand moved the
// cursor a little the tick steps on (`step` 2); with the cursor at rest it
// moves it to where it is (`step` 0).
template <class Sys>
void Inertia(Sys& s, int step = 2) {
    Layout(s);
    const auto at = s.Read();
    s.Read();
    s.Read();
    s.Read();
    s.Read();
    s.Read();
    s.Read();
    s.Read();
    if (step) AsideReads(s);
    s.Move(at.x + step, at.y);
    s.Read();
    s.Read();
}

// The jump keeps the shell's answer on a bar for this many ticks in a row on
// the ends (bench_effects checks it against the program); the count so far.
constexpr int kBarKeptTicks = 32;
inline int g_jumpTicksOnEnds = 0;

// The four edge tests, each reading afresh. From the top left corner: the
// layout, 6 reads, 2 moves. Under Wine a late motion event can put the
// cursor elsewhere before a tick reads it; the tests make the floor do then
// what the tick does.
// At the first edge found, whether the jump stands aside; at each edge it
// wraps, at the first of kBarKeptTicks ticks on the ends, whether an
// auto-hide bar sits there (edges left 0, top 1, right 2, bottom 3).
template <class Sys>
void Jump(Sys& s) {
    const Size d = Layout(s);
    bool asked = false;
    const bool askBars = g_jumpTicksOnEnds == 0;
    const auto wraps = [&](unsigned edge) {
        if (!asked) AsideReads(s);
        asked = true;
        if (askBars) s.AutoHide(edge, d.w, d.h);
        return true;
    };
    if (s.Read().x == 0 && wraps(0)) {
        const int y = s.Read().y;
        s.Move(d.w - 2, y);
    }
    if (s.Read().y == 0 && wraps(1)) {
        const int targetY = d.h - 2;
        s.Move(s.Read().x, targetY);
    }
    if (s.Read().x == d.w - 1 && wraps(2)) {
        const int y = s.Read().y;
        s.Move(1, y);
    }
    if (s.Read().y == d.h - 1 && wraps(3)) {
        const int x = s.Read().x;
        s.Move(x, 1);
    }
    if (!asked || ++g_jumpTicksOnEnds >= kBarKeptTicks) g_jumpTicksOnEnds = 0;
}

// Resting in the saver's corner: 2 reads, 2 size queries, whether it stands
// aside (with the layout, which its tick reads only then), the request (the
// corner is tested twice, as the tick does).
template <class Sys>
void Saver(Sys& s) {
    static bool was = false;
    const auto x = s.Read().x;
    const auto y = s.Read().y;
    const auto inCorner = [&] {
        if (x < 0 || x >= 10) return false;
        const int h = s.Height();
        return y > h - 10 && y < h;
    };
    bool asked = false;
    const auto aside = [&] {
        if (!asked) {
            for (const int vk : {1, 2, 4, 5, 6}) s.Key(vk);
            s.CursorFlags();
            s.Checked();
            s.Clip();
            if (const auto front = s.Front()) s.WindowRect(front);
        }
        asked = true;
        return false;
    };
    if (was && inCorner() && !aside()) s.ScreenSaver();
    was = inCorner() && !aside();
}

}  // namespace floor_ticks
