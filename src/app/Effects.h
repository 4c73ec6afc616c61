// The three cursor effects as arithmetic over a desktop of monitors and a
// narrow cursor interface. Unit1's timers drive them with the real cursor;
// nothing here knows about windows, timers or error reports.
//
// The cursor interface, `Io`:
//   os::Point Read()            the cursor now; throws when it cannot be read
//   void Set(os::Point)         moves it; the system keeps it on the monitors
//   bool ReadDesktop(TDesktop&) the layout now; false when there is none
//   int PrimaryHeight()         the primary monitor's height now
//   void StartScreenSaver()     the screen-saver request
// and, optionally (an Io without them never stands aside):
//   bool Aside(const TDesktop* desktop, os::Point at)
//                               a state in which the effects stand aside
//                               holds now (see StandsAside)
//   bool AutoHideBar(const os::Rect& monitor, std::uint32_t edge)
//                               an auto-hide bar sits on that edge
// Each tick keeps its reads and moves in a fixed order, one read per
// coordinate it uses, so that a hand moving between two reads is seen by the
// later one and no test acts on a place from before an earlier move.
#pragma once

#include <cstdint>

#include "os/desktop.h"
#include "os/os.h"

namespace Effects {

// More than any desk has; a layout beyond it is not read (the ticks then do
// nothing) rather than read in part, which would make false edges.
constexpr int kMaxMonitors = 32;

// The desktop: the union of the monitors' rectangles, in physical pixels.
class TDesktop {
public:
    TDesktop() = default;
    // Only the places in use are copied: the others were never written.
    TDesktop(const TDesktop& other) { *this = other; }
    TDesktop& operator=(const TDesktop& other) {
        FCount = other.FCount;
        for (int i = 0; i < FCount; ++i) FMonitors[i] = other.FMonitors[i];
        return *this;
    }

    void Clear() { FCount = 0; }
    // False when the desktop is full.
    bool Add(const os::Rect& monitor);
    int Count() const { return FCount; }
    os::Rect Monitor(int i) const {
        const Box& b = FMonitors[i];
        return {b.left, b.top, b.right, b.bottom};
    }

    bool Contains(os::Point p) const { return MonitorAt(p) >= 0; }
    // The monitor holding the point, or -1.
    int MonitorAt(os::Point p) const {
        for (int i = 0; i < FCount; ++i) {
            const Box& m = FMonitors[i];
            if (p.x >= m.left && p.x < m.right && p.y >= m.top && p.y < m.bottom) return i;
        }
        return -1;
    }
    // The bounding box of every monitor: the virtual screen.
    os::Rect Bounds() const;
    // The leftmost and rightmost pixel of row y on any monitor (a gap inside
    // the row changes neither); false when no monitor has the row.
    bool RowEnds(std::int32_t y, std::int32_t& left, std::int32_t& right) const {
        return Ends<&Box::top, &Box::bottom, &Box::left, &Box::right>(y, left, right);
    }
    // The top and bottom pixel of column x on any monitor.
    bool ColumnEnds(std::int32_t x, std::int32_t& top, std::int32_t& bottom) const {
        return Ends<&Box::left, &Box::right, &Box::top, &Box::bottom>(x, top, bottom);
    }

    friend bool operator==(const TDesktop& a, const TDesktop& b);

    // os::Rect without its zeroing: a desktop is made on every tick, and only
    // its first FCount places are ever read.
    struct Box {
        std::int32_t left, top, right, bottom;
    };

private:
    // The first and last pixel, along [From, To), of the line at `at` across
    // [Lo, Hi): a row or a column. Inline, as the ticks ask it up to eight
    // times each.
    // The first monitor on the line sets both ends, the others widen them.
    template <std::int32_t Box::*Lo, std::int32_t Box::*Hi, std::int32_t Box::*From, std::int32_t Box::*To>
    bool Ends(std::int32_t at, std::int32_t& first, std::int32_t& last) const {
        const Box* m = FMonitors;
        const Box* const end = FMonitors + FCount;
        for (;; ++m) {
            if (m == end) return false;
            if (OnLine<Lo, Hi, From, To>(*m, at)) break;
        }
        first = (*m).*From;
        last = (*m).*To - 1;
        for (++m; m != end; ++m) {
            if (!OnLine<Lo, Hi, From, To>(*m, at)) continue;
            if ((*m).*From < first) first = (*m).*From;
            if ((*m).*To - 1 > last) last = (*m).*To - 1;
        }
        return true;
    }
    template <std::int32_t Box::*Lo, std::int32_t Box::*Hi, std::int32_t Box::*From, std::int32_t Box::*To>
    static bool OnLine(const Box& m, std::int32_t at) {
        return at >= m.*Lo && at < m.*Hi && m.*From < m.*To;
    }

    int FCount = 0;
    Box FMonitors[kMaxMonitors];
};

// The layout now: the monitors enumerated, leaving out mirroring drivers'
// pseudo-monitors. False when it cannot be read or has no monitor.
bool ReadDesktop(TDesktop& desktop);

// Faults the tests plant in the rest of the fast effects, to show that they
// catch them. Only the host build can plant one; the exe has none.
enum class TPlanted {
    None,
    NoLookAfterListening,   // at rest without a look at the cursor after raw input is on
    ListenAfterLook,        // raw input turned on only after that look
    RestWithVelocity,       // the inertia at rest with a glide under way
    OnlyLeftButton,         // the left button alone keeps the effects aside
    ClipAgainstPrimary,     // a confinement compared with the primary, not the desktop
    VelocityKeptAside,      // the inertia's velocity kept while it stands aside
    WrapOnRelease,          // a cursor left on an edge wrapped when the state ends
    FailedReadInState,      // a read that failed taken as the state
    LookMoveIsPush,         // a move only the look saw taken for a push
    RefusedTickNotStill,    // a refused tick never counted as still
    InputNotPassedOn,       // WM_INPUT answered without DefWindowProc
    LookComparesX,          // the look comparing only the column
    JumpStillUnlessItMoves, // a jump tick still whenever it moved nothing itself
    BarAnswerKept,          // the shell's answer on a bar kept for as long as the cursor stays on ends
};
#ifdef POINTRIX_TEST_SEAMS
extern TPlanted Planted;
#else
constexpr TPlanted Planted = TPlanted::None;
#endif

// ---- standing aside -------------------------------------------------------------
// The effects keep out of the way: while a mouse button is held (a drag, a
// window being snapped to an edge), while the cursor is not showing (a game
// or a video hides it, touch or pen input suppresses it), while a program
// confines it to less than the desktop, and while a program fills the
// cursor's monitor in the foreground, a tick neither moves the cursor nor
// starts the screen saver. Each read that fails counts as "not so": no state
// can stop an effect for good.

// Any of the five mouse buttons down, as the hardware has them.
bool ButtonHeld();
// The cursor hidden or suppressed.
bool CursorHidden();
// Confined to less than the whole desktop.
bool CursorConfined(const TDesktop& desktop);
// The foreground window covers the whole monitor at `at` and is neither the
// desktop nor a maximized window with a caption (whose frame hangs past its
// monitor).
bool FullscreenInFront(const TDesktop& desktop, os::Point at);
// Any of the four, the cheapest reads first. `desktop` is the layout the
// tick read, or null when it read none: then it is read here if a state
// needs it, without the monitor count (the saver's tick asks the screen for
// its height alone).
bool StandsAside(const TDesktop* desktop, os::Point at);
// An auto-hide bar on that edge of the monitor: the cursor jump leaves it be,
// so that the bar can slide in.
bool AutoHideBar(const os::Rect& monitor, std::uint32_t edge);

// The Io's own answers, when it has them.
template <class Io>
bool Aside(Io& io, const TDesktop* desktop, os::Point at) {
    if constexpr (requires { io.Aside(desktop, at); })
        return io.Aside(desktop, at);
    else
        return false;
}
template <class Io>
bool AutoHideBarOn(Io& io, const os::Rect& monitor, std::uint32_t edge) {
    if constexpr (requires { io.AutoHideBar(monitor, edge); })
        return io.AutoHideBar(monitor, edge);
    else
        return false;
}

// A fast effect's timer stops after this many ticks in a row that found
// nothing to do, and the next movement starts it again: fewer would stop
// and start it in every short pause of a moving hand.
constexpr int kStillTicksBeforeRest = 3;

// Ten percent of damping, truncated toward zero.
std::int32_t Damp(std::int32_t velocity);

// Inertia: every tick adds the hand's movement since the last tick to a
// velocity (tenths of a pixel per tick), damps it and steps the cursor on by
// a tenth of it. An outer edge of the desktop takes the velocity away.
struct TInertia {
    // Where the cursor was left at the end of the last tick (or seeded).
    std::int32_t PrevX = 0;
    std::int32_t PrevY = 0;
    std::int32_t VelocityX = 0;
    std::int32_t VelocityY = 0;
    // PrevX and PrevY do not hold where the cursor was last seen (reads were
    // refused while another desktop had the input, or the layout changed
    // under it): the next tick starts afresh, with no movement and no velocity.
    bool PrevLost = false;
    // The layout of the last tick that read one; empty before the first.
    TDesktop Seen;
    // Ticks in a row that found no movement and left no velocity: a tick
    // after them, with the cursor still, would change nothing.
    int StillTicks = 0;

    // Where the cursor is now, from two reads taken before anything changes.
    template <class Io>
    void Seed(Io& io) {
        const std::int32_t x = io.Read().x;
        const std::int32_t y = io.Read().y;
        PrevX = x;
        PrevY = y;
        PrevLost = false;
    }

    template <class Io>
    void Tick(Io& io);
};

// Cursor jump: the desktop wraps around, row by row and column by column.
struct TJump {
    // The jump stood aside with the cursor on an end (a window just snapped
    // there): it is not wrapped until a tick has found it on none, so that
    // letting go of the button does not throw it across the desktop.
    bool WaitsOffEdge = false;
    // The shell's answer on an auto-hide bar, per edge, for the monitor it
    // was asked of. Asking is a message to the taskbar's process (under Wine
    // several milliseconds of wall time), and a bar comes or goes only when
    // the user changes the taskbar: the answer is kept while ticks in a row
    // find the cursor on an end (a hand wrapping again and again, running
    // along an edge), for at most kBarKeptTicks of them, and forgotten at the
    // first tick that finds it on none.
    struct TBarAnswer {
        os::Rect Monitor;
        bool Known = false;
        bool Bar = false;
    };
    TBarAnswer Bars[4];
    int TicksOnEnds = 0;
    template <class Io>
    void Tick(Io& io);
    // At rest the ticks stop: an answer from before would be of any age.
    void ForgetBars() {
        for (TBarAnswer& known : Bars) known.Known = false;
        TicksOnEnds = 0;
    }
};
// About a second of the jump's ticks.
constexpr int kBarKeptTicks = 32;

// Where the ticks of an effect without state of its own last found the
// cursor, and how many ticks in a row found it there and moved nothing.
struct TStill {
    os::Point Last;
    bool Known = false;
    int Ticks = 0;
};

// An Io that tells `still` what one tick saw: a read anywhere but where the
// read before it found the cursor, or a move, is movement.
template <class Io>
struct TWatched {
    Io& io;
    TStill& still;
    // A cursor not known before the tick has moved; kept here, not in
    // `still`, so that each read tests one place.
    bool moved;

    TWatched(Io& io_, TStill& still_) : io(io_), still(still_), moved(!still_.Known) {}

    os::Point Read() {
        const os::Point p = io.Read();
        if (Planted != TPlanted::JumpStillUnlessItMoves) moved |= !(p == still.Last);
        still.Last = p;
        still.Known = true;
        return p;
    }
    void Set(os::Point p) {
        io.Set(p);
        moved = true;
    }
    bool ReadDesktop(TDesktop& d) { return io.ReadDesktop(d); }
    int PrimaryHeight() { return io.PrimaryHeight(); }
    void StartScreenSaver() { io.StartScreenSaver(); }
    bool Aside(const TDesktop* d, os::Point at) { return Effects::Aside(io, d, at); }
    bool AutoHideBar(const os::Rect& m, std::uint32_t edge) { return AutoHideBarOn(io, m, edge); }
    // Once, when the tick has ended: counts it as still or not, and returns
    // the ticks in a row that were.
    int EndTick() { return still.Ticks = moved ? 0 : still.Ticks + 1; }
};

// The screen-saver corner: the primary monitor's bottom-left 10 x 9 pixels,
// found at two ticks in a row.
struct TSaverCorner {
    bool WasInCorner = false;
    template <class Io>
    void Tick(Io& io);
};

// ---- the ticks ---------------------------------------------------------------

template <class Io>
void TInertia::Tick(Io& io) {
    TDesktop desktop;
    if (!io.ReadDesktop(desktop)) {
        // No layout, no edges to test: nothing moves, and whatever the cursor
        // does meanwhile is not taken for a push.
        PrevLost = true;
        StillTicks = 0;
        return;
    }
    // A new layout moves the cursor by itself (a monitor unplugged under it):
    // not a push of the hand, whether or not its message came first.
    bool relaid = false;
    if (!(Seen == desktop)) {
        relaid = Seen.Count() != 0;
        Seen = desktop;
    }

    std::int32_t deltaX = io.Read().x - PrevX;
    std::int32_t deltaY = io.Read().y - PrevY;
    const bool fresh = PrevLost || relaid;
    if (fresh) deltaX = deltaY = 0;

    // On an outer edge of the desktop the point, or the pixel left of, right
    // of, above or below it, lies on no monitor. Tested in three steps, each
    // with its own read, stopping at the first that holds: the point and its
    // left and upper neighbours, then the right one, then the lower one.
    const std::int32_t x3 = io.Read().x;
    const std::int32_t y4 = io.Read().y;
    bool onEdge = !desktop.Contains({x3, y4}) || !desktop.Contains({x3 - 1, y4}) || !desktop.Contains({x3, y4 - 1});
    if (!onEdge) {
        const std::int32_t x5 = io.Read().x;
        onEdge = !desktop.Contains({x5, y4}) || !desktop.Contains({x5 + 1, y4});
        if (!onEdge) {
            const std::int32_t y6 = io.Read().y;
            onEdge = !desktop.Contains({x5, y6}) || !desktop.Contains({x5, y6 + 1});
        }
    }

    // Kept aside until the cursor has moved by it: a tick that fails before
    // its move leaves the velocity as it was, so the next tick does not count
    // this tick's movement a second time.
    std::int32_t vx = onEdge || fresh ? 0 : VelocityX;
    std::int32_t vy = onEdge || fresh ? 0 : VelocityY;
    vx = Damp(vx + deltaX);
    vy = Damp(vy + deltaY);

    const std::int32_t y = io.Read().y;
    const std::int32_t x = io.Read().x;
    const std::int32_t targetY = y + vy / 10;
    const std::int32_t targetX = x + vx / 10;
    // Asked only of a step that moves the cursor, or of a tick that found the
    // hand (or a game re-centring its hidden cursor) moving: its set to the
    // place just read could undo a move made since. A still tick's set moves
    // nothing and asks nothing. Standing aside ends the glide for good: none
    // is left to run on when the state ends.
    const bool acts = targetX != x || targetY != y || deltaX != 0 || deltaY != 0;
    if (acts && Aside(io, &desktop, {x, y})) {
        const bool kept = Planted == TPlanted::VelocityKeptAside;
        VelocityX = kept ? vx : 0;
        VelocityY = kept ? vy : 0;
        PrevX = x;
        PrevY = y;
        PrevLost = false;
        StillTicks = 0;
        return;
    }
    io.Set({targetX, targetY});
    VelocityX = vx;
    VelocityY = vy;
    // Where the step went, until the reads below say where it landed: a read
    // that fails must not leave the step to be counted again.
    PrevX = targetX;
    PrevY = targetY;
    PrevLost = false;

    // Read after the move, so that the effect's own step is not taken for the
    // hand's movement at the next tick.
    PrevX = io.Read().x;
    PrevY = io.Read().y;
    const bool glides = (vx != 0 || vy != 0) && Planted != TPlanted::RestWithVelocity;
    StillTicks = !fresh && deltaX == 0 && deltaY == 0 && !glides ? StillTicks + 1 : 0;
}

// Each test reads the cursor afresh, so it sees the moves of the tests before
// it; landing one pixel inside the other end keeps a later test of the same
// tick from sending the cursor back. The other end is that of the row or
// column the cursor is in when it is moved.
template <class Io>
void TJump::Tick(Io& io) {
    TDesktop desktop;
    if (!io.ReadDesktop(desktop)) return;
    bool onEnd = false;
    int aside = -1;   // asked once a tick, at the first end found
    // Whether the test that found the cursor at p on an end may wrap it
    // across that edge of p's monitor.
    const auto wraps = [&](os::Point p, std::uint32_t edge) {
        onEnd = true;
        if (WaitsOffEdge) return false;
        if (aside < 0) aside = Aside(io, &desktop, p);
        if (aside) {
            WaitsOffEdge = Planted != TPlanted::WrapOnRelease;
            return false;
        }
        const int monitor = desktop.MonitorAt(p);
        if (monitor < 0) return true;
        TBarAnswer& known = Bars[edge];
        const os::Rect m = desktop.Monitor(monitor);
        if (!known.Known || !(known.Monitor == m)) known = {m, true, AutoHideBarOn(io, m, edge)};
        return !known.Bar;
    };
    std::int32_t first, last;
    {
        const os::Point p = io.Read();
        if (desktop.RowEnds(p.y, first, last) && p.x == first && wraps(p, os::ABE_LEFT)) {
            const std::int32_t y = io.Read().y;
            if (desktop.RowEnds(y, first, last)) io.Set({last - 1, y});
        }
    }
    {
        const os::Point p = io.Read();
        if (desktop.ColumnEnds(p.x, first, last) && p.y == first && wraps(p, os::ABE_TOP)) {
            const std::int32_t x = io.Read().x;
            if (desktop.ColumnEnds(x, first, last)) io.Set({x, last - 1});
        }
    }
    {
        const os::Point p = io.Read();
        if (desktop.RowEnds(p.y, first, last) && p.x == last && wraps(p, os::ABE_RIGHT)) {
            const std::int32_t y = io.Read().y;
            if (desktop.RowEnds(y, first, last)) io.Set({first + 1, y});
        }
    }
    {
        const os::Point p = io.Read();
        if (desktop.ColumnEnds(p.x, first, last) && p.y == last && wraps(p, os::ABE_BOTTOM)) {
            const std::int32_t x = io.Read().x;
            if (desktop.ColumnEnds(x, first, last)) io.Set({x, first + 1});
        }
    }
    if (!onEnd) WaitsOffEdge = false;
    if (!onEnd || (++TicksOnEnds >= kBarKeptTicks && Planted != TPlanted::BarAnswerKept)) ForgetBars();
}

template <class Io>
void TSaverCorner::Tick(Io& io) {
    const std::int32_t x = io.Read().x;
    const std::int32_t y = io.Read().y;
    // Only the primary's own pixels: left of it and below it lie other
    // monitors. Its height is fetched for each test that gets to Y.
    const auto inCorner = [&] {
        if (x < 0 || x >= 10) return false;
        // No primary (no monitor at all): no corner either.
        const int h = io.PrimaryHeight();
        return h > 0 && y > h - 10 && y < h;
    };
    // Asked once a tick, and only of a cursor found in the corner.
    int aside = -1;
    const auto standsAside = [&] {
        if (aside < 0) aside = Aside(io, static_cast<const TDesktop*>(nullptr), {x, y});
        return aside != 0;
    };
    if (WasInCorner && inCorner()) {
        if (standsAside()) {
            WasInCorner = false;
            return;
        }
        io.StartScreenSaver();
    }
    WasInCorner = inCorner() && !standsAside();
}

}  // namespace Effects
