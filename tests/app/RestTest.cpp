// The fast effects' timers run only while the cursor moves or glides: at
// rest they stop, the mouse's raw input or a look once a second starts them
// again, and nothing the effects do while the cursor moves changes. The
// cases run against planted faults too, each of which must fail one.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iostream>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "AppFixture.h"

namespace {

using Problems = std::vector<std::string>;

void Want(Problems& p, bool ok, const std::string& what) {
    if (!ok) p.push_back(what);
}

std::string Str(os::Point p) {
    std::ostringstream s;
    s << '(' << p.x << ", " << p.y << ')';
    return s.str();
}

// Whether the system timer behind `timer` is armed.
bool Armed(const TTimer* timer) {
    for (const sim::TimerInfo& t : sim::Timers())
        if (t.id == reinterpret_cast<std::uintptr_t>(timer)) return true;
    return false;
}

// The fast timers at rest: Enabled kept, nothing armed, raw input on.
bool AtRest(const TTimer* timer) {
    return timer->Enabled() && timer->Resting() && !Armed(timer) && sim::RawMouseTarget() == Form1->Handle();
}
bool Running(const TTimer* timer) { return timer->Enabled() && !timer->Resting() && Armed(timer); }

const std::vector<sim::Monitor> kOne = {{{0, 0, 1024, 768}}};
const std::vector<sim::Monitor> kSide = {{{0, 0, 1024, 768}}, {{1024, 0, 1824, 600}}};

// What the cases use of the fixture; they run on fresh programs of their own.
struct Tools : AppTest {
    // A fresh machine and no program.
    static void Again() {
        sim::OnRawInputRegistration(nullptr);
        sim::SetMenuResponder(nullptr);
        DoneRuntime();
        Form1 = nullptr;
        sim::Reset();
        InitRuntime();
        sim::SetScreenSize(W, H);
    }
    // Started with these lines of section Menu.
    static TForm1& Launch(const std::string& menu) {
        WriteIni("[Menu]\r\n" + menu);
        Application->Initialize();
        Application->CreateForm(Form1);
        return *Form1;
    }
    // Started with the cursor at `at`, left there for a second.
    static TForm1& LaunchAtRest(const std::string& menu, os::Point at) {
        sim::MoveCursor(at.x, at.y);
        TForm1& f = Launch(menu);
        sim::Run(1000);
        return f;
    }
    static void Choose(const std::string& caption) { ChooseFromMenu(caption); }
    static std::string Ini() { return ReadIni(); }
    static int Boxes() { return ErrorBoxes(); }
};

// ---- the cases, each on a fresh program --------------------------------------

// The worked example: a 30 px push from rest glides 11 px over eight ticks,
// the velocity running out at the eighteenth; then the timer rests.
void GlideFromRest(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Inertia=1\r\n", {400, 300});
    Want(p, AtRest(f.timInertia), "the inertia did not rest before the push");
    sim::ClearCursorMoves();
    sim::MoveCursor(430, 300);
    std::vector<int> xs, vs;
    for (int tick = 0; tick < 18; ++tick) {
        sim::Run(50);
        xs.push_back(sim::Cursor().x);
        vs.push_back(f.Inertia.VelocityX);
    }
    const std::vector<int> wantX = {432, 434, 436, 437, 438, 439, 440, 441, 441, 441, 441, 441, 441, 441, 441, 441, 441, 441};
    const std::vector<int> wantV = {27, 24, 21, 18, 16, 14, 12, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    Want(p, xs == wantX, "glide " + ::testing::PrintToString(xs));
    Want(p, vs == wantV, "velocities " + ::testing::PrintToString(vs));
    sim::Run(3 * 50);
    Want(p, AtRest(f.timInertia), "the inertia did not rest three still ticks after the glide");
    const std::size_t moves = sim::CursorMoves().size();
    sim::Run(10000);
    Want(p, sim::CursorMoves().size() == moves, "the inertia moved the cursor at rest");
}

// The same push to the left, and into the right edge.
void MirrorAndEdgeFromRest(Problems& p) {
    struct Run {
        os::Point from;
        int dx;
        std::vector<int> xs;
    };
    const Run runs[] = {
        {{400, 300}, -30, {368, 366, 364, 363, 362, 361, 360, 359, 359}},
        {{900, 300}, 100, {1009, 1017, 1023, 1023, 1023}},
    };
    for (const Run& r : runs) {
        Tools::LaunchAtRest("Inertia=1\r\n", r.from);
        sim::MoveCursor(r.from.x + r.dx, r.from.y);
        std::vector<int> xs;
        for (std::size_t tick = 0; tick < r.xs.size(); ++tick) {
            sim::Run(50);
            xs.push_back(sim::Cursor().x);
        }
        Want(p, xs == r.xs, "push " + std::to_string(r.dx) + ": " + ::testing::PrintToString(xs));
        Tools::Again();
    }
}

// A hand moving 10 px a tick from rest: the velocities of the steady run,
// and raw input off from the first movement to the next rest.
void SteadyHandFromRest(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Inertia=1\r\n", {100, 300});
    const std::uint64_t changes = sim::RawMouseChanges();
    std::vector<int> vs;
    for (int tick = 0; tick < 8; ++tick) {
        sim::MoveCursor(sim::Cursor().x + 10, 300);
        sim::Flush();
        Want(p, sim::RawMouseTarget() == 0, "raw input on while the hand moves");
        sim::Run(50);
        vs.push_back(f.Inertia.VelocityX);
    }
    Want(p, vs == (std::vector<int>{9, 17, 24, 30, 36, 41, 45, 49}), "velocities " + ::testing::PrintToString(vs));
    Want(p, sim::RawMouseChanges() == changes + 1, "raw input turned on and off while the hand moved");
}

// Each corner and edge, from rest, in the first jump tick after the move.
void JumpFromRest(Problems& p) {
    struct Row {
        os::Point at, to;
    };
    const Row rows[] = {{{0, 0}, {1022, 766}}, {{1023, 0}, {1, 766}}, {{0, 767}, {1022, 1}}, {{1023, 767}, {1, 1}},
                        {{0, 300}, {1022, 300}}, {{1023, 300}, {1, 300}}, {{500, 0}, {500, 766}},
                        {{500, 767}, {500, 1}}, {{1022, 300}, {1022, 300}}};
    TForm1& f = Tools::LaunchAtRest("Jump=1\r\n", {500, 300});
    for (const Row& r : rows) {
        Want(p, AtRest(f.timJump), "the jump did not rest before " + Str(r.at));
        sim::MoveCursor(r.at.x, r.at.y);
        sim::Run(30);
        Want(p, sim::Cursor() == r.to, Str(r.at) + " went to " + Str(sim::Cursor()) + ", not " + Str(r.to));
        sim::MoveCursor(500, 300);
        sim::Run(1000);
    }
}

// The user moves just as the tick that finds the cursor still turns raw
// input on: no raw input yet, and the tick's reads are done. The look after
// the registration sees it: the inertia glides as from any push, the jump
// wraps at its next tick.
void PushAsRawInputTurnsOn(Problems& p) {
    {
        sim::MoveCursor(400, 300);
        Tools::Launch("Inertia=1\r\n");
        bool moved = false;
        sim::OnRawInputRegistration([&] {
            if (!std::exchange(moved, true)) sim::MoveCursor(430, 300);
        });
        sim::Run(150);   // the third still tick
        Want(p, moved, "the inertia did not turn raw input on at its third still tick");
        std::vector<int> xs;
        for (int tick = 0; tick < 9; ++tick) {
            sim::Run(50);
            xs.push_back(sim::Cursor().x);
        }
        Want(p, xs == (std::vector<int>{432, 434, 436, 437, 438, 439, 440, 441, 441}),
             "inertia: the push at the rest glided " + ::testing::PrintToString(xs));
        sim::OnRawInputRegistration(nullptr);
        Tools::Again();
    }
    {
        sim::MoveCursor(500, 300);
        Tools::Launch("Jump=1\r\n");
        bool moved = false;
        sim::OnRawInputRegistration([&] {
            if (!std::exchange(moved, true)) sim::MoveCursor(0, 300);
        });
        sim::Run(120);   // the first tick finds the cursor anew, three more still
        Want(p, moved, "the jump did not turn raw input on at its third still tick");
        sim::Run(30);
        Want(p, sim::Cursor() == (os::Point{1022, 300}),
             "jump: the move at the rest went to " + Str(sim::Cursor()) + " within a tick");
        sim::OnRawInputRegistration(nullptr);
    }
}

// At rest, inertia is chosen from the menu: it runs at once (its first tick
// glides a push), jump is off and rests no more, and inertia rests in turn.
// The saver switched on takes the look over; switched off, gives it back.
void SwitchedOnFromTheMenuAtRest(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Jump=1\r\n", {400, 300});
    Want(p, AtRest(f.timJump), "the jump did not rest");
    Want(p, f.LookTimer()->Enabled() && Armed(f.LookTimer()), "no look at rest with the saver off");
    Tools::Choose("慣性付加");
    Want(p, Running(f.timInertia), "the inertia chosen at rest does not run");
    Want(p, !f.timJump->Enabled() && !f.timJump->Resting(), "the jump switched off still rests");
    Want(p, sim::RawMouseTarget() == 0 && !Armed(f.LookTimer()), "raw input or the look on with nothing at rest");
    sim::MoveCursor(430, 300);
    sim::Run(50);
    Want(p, sim::Cursor().x == 432, "the first tick after the choice stepped to " + Str(sim::Cursor()));
    sim::Run(2000);
    Want(p, AtRest(f.timInertia), "the inertia chosen from the menu did not rest");
    Tools::Choose("スクリーンセーバー起動");
    Want(p, !Armed(f.LookTimer()) && Running(f.timSSaver), "the saver on: the look should be the saver's tick");
    Tools::Choose("スクリーンセーバー起動");
    Want(p, Armed(f.LookTimer()) && AtRest(f.timInertia), "the saver off: the look did not come back");
}

// A velocity left when the inertia was switched off is applied, damped once
// more, by the first tick after it is switched on again at rest.
void VelocityFromBeforeTheSwitchOff(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Inertia=1\r\n", {400, 300});
    sim::MoveCursor(430, 300);
    sim::Run(2 * 50);   // velocity 24, at (434, 300)
    Tools::Choose("慣性付加");
    Want(p, !f.timInertia->Enabled() && f.Inertia.VelocityX == 24, "switched off with velocity 24");
    sim::Run(5000);
    Tools::Choose("慣性付加");
    sim::Run(50);
    Want(p, f.Inertia.VelocityX == 21 && sim::Cursor().x == 436,
         "first tick after switching on: velocity " + std::to_string(f.Inertia.VelocityX) + " at " +
             Str(sim::Cursor()));
}

// While another desktop has the input the look is refused: no box, no
// timer woken to spin, and what the cursor did meanwhile is no push.
void RefusedCursorAtRest(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Inertia=1\r\n", {400, 300});
    sim::RefuseCursor(true);
    const std::uint64_t reads = sim::CursorReadCount();
    sim::Run(5000);
    Want(p, AtRest(f.timInertia), "the inertia woke while the cursor was refused");
    Want(p, sim::CursorReadCount() - reads <= 5, "more than one look a second while refused");
    sim::MoveCursorElsewhere(600, 300);   // moved while locked
    sim::RefuseCursor(false);
    sim::ClearCursorMoves();
    sim::Run(1000);
    sim::Run(500);
    for (const os::Point& m : sim::CursorMoves()) Want(p, m == (os::Point{600, 300}), "a glide after the lock: " + Str(m));
    Want(p, Tools::Boxes() == 0, "an error box");
}

// The session ends at rest: the saved choices are the user's, as the menu
// shows them, and the registration goes with the program.
void SessionEndAtRest(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Inertia=0\r\nJump=1\r\nSaver=1\r\n", {400, 300});
    Want(p, AtRest(f.timJump), "the jump did not rest");
    sim::SendToTopLevel(os::WM_QUERYENDSESSION, 0, os::ENDSESSION_LOGOFF);
    sim::SendToTopLevel(os::WM_ENDSESSION, 1, os::ENDSESSION_LOGOFF);
    Want(p, Tools::Ini() == "[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n", "saved " + Tools::Ini());
    Tools::Again();
    Want(p, sim::RawMouseTarget() == 0, "raw input still registered after the program ended");
}

// A new layout reaches resting effects: the jump wraps a cursor that now
// stands on an outer edge, the inertia takes the system's move of the
// cursor for no push.
void NewLayoutAtRest(Problems& p) {
    sim::SetMonitors(kSide);
    TForm1& f = Tools::LaunchAtRest("Jump=1\r\n", {1023, 300});
    Want(p, AtRest(f.timJump) && sim::Cursor() == (os::Point{1023, 300}), "the jump did not rest at the seam");
    sim::SetMonitors(kOne);
    sim::Run(30);
    Want(p, sim::Cursor() == (os::Point{1, 300}), "the new right end: the cursor is at " + Str(sim::Cursor()));
    Tools::Again();

    sim::SetMonitors(kSide);
    TForm1& g = Tools::LaunchAtRest("Inertia=1\r\n", {1500, 300});
    Want(p, AtRest(g.timInertia), "the inertia did not rest on the second monitor");
    sim::ClearCursorMoves();
    sim::SetMonitors(kOne);   // unplugged: the system puts the cursor on (1023, 300)
    sim::Run(500);
    for (const os::Point& m : sim::CursorMoves()) Want(p, m == (os::Point{1023, 300}), "a glide: " + Str(m));
}

// Another program moves the cursor (SetCursorPos, a dialog's snap to its
// default button, a remote tool): no raw input, so the look finds it, up to
// a second later. No push of the hand: the inertia wakes and starts afresh
// from there, with no glide. Across and down, with the look of either kind.
void MoveOnlyTheLookSees(Problems& p) {
    const char* const menus[] = {"Inertia=1\r\n", "Inertia=1\r\nSaver=1\r\n"};
    const os::Point warps[] = {{700, 300}, {400, 500}};
    for (const char* menu : menus)
        for (const os::Point& to : warps) {
            const std::string what = (std::strstr(menu, "Saver") ? "with the saver, to " : "alone, to ") + Str(to);
            TForm1& f = Tools::LaunchAtRest(menu, {400, 300});
            sim::ClearCursorMoves();
            sim::MoveCursorElsewhere(to.x, to.y);
            sim::Run(2000);
            const std::vector<os::Point> moves = sim::CursorMoves();
            Want(p, !moves.empty(), what + ": the look did not wake the inertia");
            for (const os::Point& m : moves) Want(p, m == to, what + ": a glide to " + Str(m));
            Want(p, AtRest(f.timInertia), what + ": the inertia did not rest again");
            Tools::Again();
        }
}

// The hand's report can reach the queue after the look has read the place
// it moved the cursor to (under Wine it comes from another process): the
// report, taken before the inertia's next tick, makes the move a push again.
void HandReportAfterTheLook(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Inertia=1\r\nSaver=1\r\n", {400, 300});
    sim::MoveCursorElsewhere(430, 300);   // the hand's move, its report still on the way
    for (int ms = 0; ms < 1100 && !Running(f.timInertia); ms += 5) sim::Run(5);
    Want(p, Running(f.timInertia), "the look did not wake the inertia");
    sim::ClearCursorMoves();
    os::PostMessage(f.Handle(), os::WM_INPUT, 1, 0x00060000);
    sim::Run(50);
    const std::vector<os::Point> moves = sim::CursorMoves();
    Want(p, !moves.empty() && moves.front() == os::Point{432, 300},
         "the push of 30 px was not taken once its report came: " + (moves.empty() ? "no move" : Str(moves.front())));
}

// A fast effect woken while Windows refuses the cursor (a raw input report
// on the lock screen) rests again after its still ticks instead of polling
// until the unlock; the first look that reads the cursor wakes it, and the
// inertia takes what it finds for no push.
void WokenWhileRefused(Problems& p) {
    struct Row {
        const char* menu;
        os::Point unlockedAt, want;   // where the cursor is at the unlock, and a second later
    };
    const Row rows[] = {
        {"Inertia=1\r\n", {700, 300}, {700, 300}},
        {"Jump=1\r\n", {0, 300}, {1022, 300}},
        {"Inertia=1\r\nSaver=1\r\n", {700, 300}, {700, 300}},
    };
    for (const Row& r : rows) {
        const std::string what = std::string(r.menu, std::strlen(r.menu) - 2);
        TForm1& f = Tools::LaunchAtRest(r.menu, {500, 300});
        TTimer* fast = f.timInertia->Enabled() ? f.timInertia : f.timJump;
        sim::RefuseCursor(true);
        const std::uint64_t reads = sim::CursorReadCount();
        sim::MoveCursor(510, 300);   // raw input on the lock screen
        sim::Flush();
        Want(p, Running(fast), what + ": the report did not wake the effect");
        sim::Run(5000);
        const std::uint64_t n = sim::CursorReadCount() - reads;
        Want(p, AtRest(fast), what + ": no rest while the cursor is refused");
        Want(p, n <= 3 + 10, what + ": " + std::to_string(n) + " reads in 5 s while refused");
        sim::MoveCursorElsewhere(r.unlockedAt.x, r.unlockedAt.y);
        sim::RefuseCursor(false);
        sim::ClearCursorMoves();
        sim::Run(1000 + 50);   // the look, and a tick
        Want(p, sim::Cursor() == r.want, what + ": a second after the unlock at " + Str(sim::Cursor()));
        Want(p, !sim::CursorMoves().empty(), what + ": the first look did not wake the effect");
        if (fast == f.timInertia)
            for (const os::Point& m : sim::CursorMoves()) Want(p, m == r.want, what + ": a glide to " + Str(m));
        sim::Run(1000);
        Want(p, AtRest(fast), what + ": no rest after the unlock");
        Want(p, Tools::Boxes() == 0, what + ": an error box");
        Tools::Again();
    }
}

// A WM_INPUT taken while the program is in the foreground (its menu or a
// box was up) is passed to DefWindowProc, as Windows requires.
void RawInputInTheForeground(Problems& p) {
    TForm1& f = Tools::LaunchAtRest("Jump=1\r\n", {500, 300});
    os::SetForegroundWindow(Application->Handle());
    sim::MoveCursor(520, 300);
    sim::Flush();
    Want(p, Running(f.timJump), "the report did not wake the jump");
    Want(p, sim::RawInputKept() == 0, "a report in the foreground never reached DefWindowProc");
}

// With both fast effects on (both set in the settings file), the jump goes
// on ticking while the inertia glides: a glide into the right edge is
// wrapped within one jump period of its arrival.
void GlideIntoAnEdgeWithBoth(Problems& p) {
    Tools::LaunchAtRest("Inertia=1\r\nJump=1\r\n", {800, 300});
    sim::MoveCursor(1000, 300);   // velocity 180: 1018, then the edge
    std::uint64_t arrived = 0, wrapped = 0;
    for (int ms = 0; ms < 2000 && !wrapped; ms += 10) {
        sim::Run(10);
        if (!arrived && sim::Cursor().x == 1023) arrived = sim::Now();
        if (arrived && sim::Cursor().x < 1023) wrapped = sim::Now();
    }
    Want(p, arrived && wrapped && wrapped - arrived <= 30,
         "arrived at " + std::to_string(arrived) + " ms, wrapped at " + std::to_string(wrapped) + " ms");
}

// A hand moving steadily, each choice of fast effects: no timer rests, and
// raw input is turned off once, at the first movement, and not on again.
void SteadyHandNeverRests(Problems& p) {
    const char* const menus[] = {"Inertia=1\r\n", "Jump=1\r\n", "Inertia=1\r\nJump=1\r\n"};
    for (const char* menu : menus) {
        const std::string what = std::string(menu, std::strlen(menu) - 2);
        TForm1& f = Tools::LaunchAtRest(menu, {100, 300});
        const std::uint64_t changes = sim::RawMouseChanges();
        bool rested = false;
        for (int ms = 0; ms < 1500; ms += 10) {
            sim::MoveCursor(sim::Cursor().x + 1, 300);
            sim::Run(10);
            rested = rested || f.timInertia->Resting() || f.timJump->Resting();
        }
        Want(p, !rested, what + ": a timer rested while the hand moved");
        Want(p, sim::RawMouseChanges() - changes <= 1,
             what + ": raw input turned on and off " + std::to_string(sim::RawMouseChanges() - changes) + " times");
        Tools::Again();
    }
}

struct Case {
    const char* name;
    void (*run)(Problems&);
};
const Case kCases[] = {
    {"a glide from rest", GlideFromRest},
    {"a push to the left and into an edge from rest", MirrorAndEdgeFromRest},
    {"a steady hand from rest", SteadyHandFromRest},
    {"the jump from rest", JumpFromRest},
    {"a push as raw input turns on", PushAsRawInputTurnsOn},
    {"an effect switched on from the menu at rest", SwitchedOnFromTheMenuAtRest},
    {"a velocity from before the switch-off", VelocityFromBeforeTheSwitchOff},
    {"a refused cursor at rest", RefusedCursorAtRest},
    {"the session's end at rest", SessionEndAtRest},
    {"a new layout at rest", NewLayoutAtRest},
    {"a move only the look sees", MoveOnlyTheLookSees},
    {"the hand's report after the look", HandReportAfterTheLook},
    {"a wake while the cursor is refused", WokenWhileRefused},
    {"raw input in the foreground", RawInputInTheForeground},
    {"a glide into an edge with both fast effects", GlideIntoAnEdgeWithBoth},
    {"a steady hand never rests", SteadyHandNeverRests},
};

}  // namespace

namespace {

class RestTest : public AppTest {
protected:
    void TearDown() override {
        Effects::Planted = Effects::TPlanted::None;
        sim::OnRawInputRegistration(nullptr);
        AppTest::TearDown();
    }
    static Problems Run(const Case& c) {
        Tools::Again();
        Problems p;
        c.run(p);
        Want(p, sim::RawInputKept() == 0, "a report taken in the foreground never reached DefWindowProc");
        return p;
    }
};

TEST_F(RestTest, EachCaseHolds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Problems p = Run(c);
        EXPECT_TRUE(p.empty()) << ::testing::PrintToString(p);
    }
    EXPECT_EQ(sim::ScreenSaverRequests(), 0);
}

TEST_F(RestTest, EachPlantedFaultFailsACase) {
    struct Fault {
        const char* name;
        Effects::TPlanted planted;
        const char* fails;
    };
    const Fault faults[] = {
        {"no look after raw input is on", Effects::TPlanted::NoLookAfterListening, "a push as raw input turns on"},
        {"a wake lost while the timer stops", Effects::TPlanted::ListenAfterLook, "a push as raw input turns on"},
        {"rest with a glide under way", Effects::TPlanted::RestWithVelocity, "a glide from rest"},
        {"a move only the look saw taken for a push", Effects::TPlanted::LookMoveIsPush, "a move only the look sees"},
        {"a refused tick never still", Effects::TPlanted::RefusedTickNotStill, "a wake while the cursor is refused"},
        {"WM_INPUT kept from DefWindowProc", Effects::TPlanted::InputNotPassedOn, "raw input in the foreground"},
        {"the look compares only X", Effects::TPlanted::LookComparesX, "a move only the look sees"},
        {"a jump still unless it moves", Effects::TPlanted::JumpStillUnlessItMoves,
         "a glide into an edge with both fast effects"},
        {"a jump still unless it moves, a steady hand", Effects::TPlanted::JumpStillUnlessItMoves,
         "a steady hand never rests"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        Effects::Planted = f.planted;
        const Case* c = std::find_if(std::begin(kCases), std::end(kCases),
                                     [&](const Case& k) { return std::string(k.name) == f.fails; });
        ASSERT_NE(c, std::end(kCases)) << f.fails;
        const Problems p = Run(*c);
        EXPECT_FALSE(p.empty()) << "the fault went unnoticed by \"" << c->name << "\"";
        std::cout << "[ planted  ] " << f.name << ": " << ::testing::PrintToString(p) << '\n';
    }
}

// Rest and wake for each choice of effects: at rest no fast timer is armed
// and the cursor is looked at once a second at most (the saver's own two
// reads when it is on); each way the cursor can move starts the fast
// timers again, raw input going off while they run.
struct Choice {
    const char* name;
    const char* menu;
    bool inertia, jump, saver;
};
const Choice kChoices[] = {
    {"Inertia", "Inertia=1\r\n", true, false, false},
    {"Jump", "Jump=1\r\n", false, true, false},
    {"InertiaAndSaver", "Inertia=1\r\nSaver=1\r\n", true, false, true},
    {"JumpAndSaver", "Jump=1\r\nSaver=1\r\n", false, true, true},
    {"InertiaAndJump", "Inertia=1\r\nJump=1\r\n", true, true, false},
    {"Saver", "Saver=1\r\n", false, false, true},
};
// Those with a fast effect: what can rest.
const std::vector<Choice> kFastChoices(std::begin(kChoices), std::end(kChoices) - 1);

class RestPerChoice : public RestTest, public ::testing::WithParamInterface<Choice> {
protected:
    static std::vector<const TTimer*> Fast() {
        std::vector<const TTimer*> out;
        if (GetParam().inertia) out.push_back(Form1->timInertia);
        if (GetParam().jump) out.push_back(Form1->timJump);
        return out;
    }
};

TEST_P(RestPerChoice, AtRestOnlyTheLookRuns) {
    const Choice& c = GetParam();
    TForm1& f = Tools::LaunchAtRest(c.menu, {500, 300});
    for (const TTimer* t : Fast()) EXPECT_TRUE(AtRest(t)) << t->Name;
    const bool fast = c.inertia || c.jump;
    EXPECT_EQ(sim::RawMouseTarget(), fast ? f.Handle() : 0u);
    EXPECT_EQ(Armed(f.LookTimer()), fast && !c.saver);
    EXPECT_EQ(Armed(f.timSSaver), c.saver);
    std::size_t armed = 0;
    for (const sim::TimerInfo& t : sim::Timers()) {
        EXPECT_EQ(t.ms, 1000u);
        armed += t.hwnd != 0;
    }
    EXPECT_LE(armed, 1u);

    const std::uint64_t reads = sim::CursorReadCount();
    sim::ClearCursorMoves();
    sim::Run(10000);
    EXPECT_EQ(sim::CursorReadCount() - reads, c.saver ? 20u : fast ? 10u : 0u);
    EXPECT_TRUE(sim::CursorMoves().empty());
    EXPECT_EQ(Checks(), (std::vector<bool>{c.inertia && !c.jump, c.jump, c.saver}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{c.inertia, c.jump, c.saver}));
}

using WakePerChoice = RestPerChoice;

TEST_P(WakePerChoice, EachMoveWakesTheFastTimers) {
    const Choice& c = GetParam();
    struct Wake {
        const char* name;
        void (*act)();
        std::uint32_t within;   // ms
    };
    const Wake wakes[] = {
        {"the mouse", [] { sim::MoveCursor(520, 300); }, 0},
        {"the mouse pushed against an edge", [] { sim::MoveCursor(500, 300); }, 0},
        {"another program's SetCursorPos", [] { sim::MoveCursorElsewhere(520, 300); }, 1000},
        {"another program's SetCursorPos, downward", [] { sim::MoveCursorElsewhere(500, 320); }, 1000},
        {"a new display mode", [] { sim::SetMonitors({{{0, 0, 1024, 768}}}); }, 0},
    };
    for (const Wake& w : wakes) {
        SCOPED_TRACE(w.name);
        Tools::Again();
        TForm1& f = Tools::LaunchAtRest(c.menu, {500, 300});
        for (const TTimer* t : Fast()) ASSERT_TRUE(AtRest(t)) << t->Name;
        w.act();
        sim::Flush();
        const auto awake = [] {
            for (const TTimer* t : Fast())
                if (!Running(t)) return false;
            return true;
        };
        for (std::uint32_t waited = 0; !awake() && waited < w.within; waited += 10) sim::Run(10);
        EXPECT_TRUE(awake());
        EXPECT_EQ(sim::RawMouseTarget(), 0u);
        EXPECT_FALSE(Armed(f.LookTimer()));
        sim::Run(1000);
        for (const TTimer* t : Fast()) EXPECT_TRUE(AtRest(t)) << t->Name << " after the wake";
    }
}

TEST_P(RestPerChoice, NothingWakesAtRestUnlessTheCursorMoves) {
    const Choice& c = GetParam();
    Tools::LaunchAtRest(c.menu, {500, 300});
    // A taskbar restart: the icon is added again, nothing else happens.
    sim::Broadcast(os::RegisterWindowMessage("TaskbarCreated"), 0, 0);
    sim::Run(60000);
    for (const TTimer* t : Fast()) EXPECT_TRUE(AtRest(t)) << t->Name;
    EXPECT_EQ(sim::RawInputSent(), 0u);
}

INSTANTIATE_TEST_SUITE_P(App, RestPerChoice, ::testing::ValuesIn(kChoices),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(App, WakePerChoice, ::testing::ValuesIn(kFastChoices),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
