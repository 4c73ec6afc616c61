// The effects stand aside while the user or another program holds the mouse
// or the screen: one table of states by effects, the states' ends, and the
// reads taken only where an effect would act. Both tables run against
// planted faults too, each of which must fail a row.
#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "os/desktop.h"
#include "os/shell.h"
#include "os/sim/sim_shell.h"

namespace {

using Layout = std::vector<sim::Monitor>;
using Problems = std::vector<std::string>;

const Layout kOne = {{{0, 0, 1024, 768}}};
// A shorter second monitor to the right, and one to the left, lower edges level.
const Layout kSide = {{{0, 0, 1024, 768}}, {{1024, 0, 1824, 600}}};
const Layout kLeft = {{{0, 0, 1024, 768}}, {{-800, 168, 0, 768}}};

constexpr std::uint32_t kOverlappedWindow = 0x00CF0000u;   // WS_OVERLAPPEDWINDOW

std::string Str(os::Point p) {
    std::ostringstream s;
    s << '(' << p.x << ", " << p.y << ')';
    return s.str();
}

// A top-level window of another program with its rectangle, brought to the front.
os::Handle InFront(const char* className, std::uint32_t style, os::Rect rect, bool zoomed = false) {
    const os::Handle w = sim::AddForeignWindow(className, style, 77);
    sim::SetWindowRect(w, rect, zoomed);
    sim::ActivateWindow(w);
    return w;
}

void Clip(os::Rect r) { sim::ClipCursor(&r); }

os::Handle Bar(int monitor, std::uint32_t edge) {
    const os::Handle bar = sim::AddForeignWindow("Shell_TrayWnd", os::WS_POPUP, 900);
    sim::SetAutoHideBar(monitor, edge, bar);
    return bar;
}

// What each effect does on one tick where it would act, when nothing holds:
// inertia steps on a 30 px push from (470, 300) to (500, 300); cursor jump
// wraps the cursor at `jumpAt`; the saver corner, its flag set, asks for
// the screen saver with the cursor at (5, 763).
struct Row {
    const char* name;
    const Layout* layout;
    std::function<void()> state;
    os::Point jumpAt;
    bool inertiaActs, jumpActs, saverActs;
    sim::Read failing = sim::Read::Count;   // a read that fails, if any
};

const os::Point kLeftEdge{0, 300};
const auto kNothing = [] {};
const auto kFullscreen = [] { InFront("Game", os::WS_POPUP, {0, 0, 1024, 768}); };
const auto kHidden = [] { sim::SetCursorFlags(0); };
const auto kOtherBar = [] { Bar(0, os::ABE_BOTTOM); };
const auto kLeftBar = [] { Bar(0, os::ABE_LEFT); };
const auto kLeftButton = [] { sim::PressButton(os::VK_LBUTTON); };
const auto kClipPrimary = [] { Clip({0, 0, 1024, 768}); };
const auto kShell = [] { sim::SetShellWindow(InFront("Progman", os::WS_POPUP, {0, 0, 1024, 768})); };
const auto kMaximized = [] { InFront("Notepad", kOverlappedWindow, {-8, -8, 1032, 776}, true); };

// Hand-worked verdicts: true acts, false stands aside.
const Row kRows[] = {
    {"no state", &kOne, kNothing, kLeftEdge, true, true, true},
    {"no state, two monitors", &kSide, kNothing, {1823, 300}, true, true, true},

    {"left button", &kOne, kLeftButton, kLeftEdge, false, false, false},
    {"right button", &kOne, [] { sim::PressButton(os::VK_RBUTTON); }, kLeftEdge, false, false, false},
    {"middle button", &kOne, [] { sim::PressButton(os::VK_MBUTTON); }, kLeftEdge, false, false, false},
    {"X1 button", &kSide, [] { sim::PressButton(os::VK_XBUTTON1); }, kLeftEdge, false, false, false},
    {"X2 button", &kLeft, [] { sim::PressButton(os::VK_XBUTTON2); }, {-800, 300}, false, false, false},
    {"a button pressed and let go before the tick", &kOne,
     [] {
         sim::PressButton(os::VK_LBUTTON);
         sim::ReleaseButton(os::VK_LBUTTON);
     },
     kLeftEdge, true, true, true},

    {"cursor hidden", &kOne, kHidden, kLeftEdge, false, false, false},
    {"cursor suppressed by touch", &kSide, [] { sim::SetCursorFlags(os::CURSOR_SUPPRESSED); }, kLeftEdge, false,
     false, false},

    {"clip smaller than the one monitor", &kOne, [] { Clip({0, 0, 1000, 768}); }, kLeftEdge, false, false, false},
    {"clip to the primary of two", &kSide, kClipPrimary, kLeftEdge, false, false, false},
    {"clip to the primary, the other on the left", &kLeft, kClipPrimary, kLeftEdge, false, false, false},
    {"clip equal to the desktop", &kSide, [] { Clip({0, 0, 1824, 768}); }, kLeftEdge, true, true, true},
    {"clip beyond the desktop", &kLeft, [] { Clip({-900, -50, 1100, 800}); }, {-800, 300}, true, true, true},

    {"fullscreen on the cursor's monitor", &kOne, kFullscreen, kLeftEdge, false, false, false},
    {"fullscreen on the primary of two", &kSide, kFullscreen, {1823, 300}, false, true, false},
    {"fullscreen on the second", &kSide, [] { InFront("Game", os::WS_POPUP, {1024, 0, 1824, 600}); },
     {1823, 300}, true, false, true},
    {"fullscreen over both", &kLeft, [] { InFront("Game", os::WS_POPUP, {-800, 0, 1024, 768}); }, {-800, 300},
     false, false, false},
    {"a window a pixel short of the monitor", &kOne, [] { InFront("Game", os::WS_POPUP, {0, 0, 1024, 767}); },
     kLeftEdge, true, true, true},
    {"the desktop's window", &kOne, [] { sim::ActivateWindow(sim::DesktopWindow()); }, kLeftEdge, true, true,
     true},
    {"the shell's window", &kSide,
     [] { sim::SetShellWindow(InFront("Progman", os::WS_POPUP, {0, 0, 1824, 768})); }, kLeftEdge, true, true,
     true},
    {"the wallpaper's window", &kSide, [] { InFront("WorkerW", os::WS_POPUP, {0, 0, 1824, 768}); }, kLeftEdge,
     true, true, true},
    {"maximized with a caption, auto-hide taskbar", &kOne, kMaximized, kLeftEdge, true, true, true},
    {"maximized without a caption", &kOne, [] { InFront("Game", os::WS_POPUP, {0, 0, 1024, 768}, true); },
     kLeftEdge, false, false, false},
    {"no foreground window", &kOne, [] { sim::ActivateWindow(0); }, kLeftEdge, true, true, true},

    {"auto-hide bar on this edge", &kOne, kLeftBar, kLeftEdge, true, false, true},
    {"auto-hide bar on another edge", &kOne, kOtherBar, kLeftEdge, true, true, true},
    {"auto-hide bar at the bottom, cursor on it", &kOne, kOtherBar, {500, 767}, true, false, true},
    {"auto-hide bar on the second's right", &kSide, [] { Bar(1, os::ABE_RIGHT); }, {1823, 300}, true, false, true},
    {"auto-hide bar on another monitor", &kSide, [] { Bar(1, os::ABE_RIGHT); }, {1023, 700}, true, true, true},
    {"auto-hide bar on the primary's left, above the other", &kLeft, kLeftBar, {0, 100}, true, false, true},
    {"auto-hide bar on the primary's left, cursor on the other", &kLeft, kLeftBar, {-800, 300}, true, true, true},

    {"left button, key state failing", &kOne, kLeftButton, kLeftEdge, true, true, true, sim::Read::AsyncKeyState},
    {"hidden, cursor info failing", &kOne, kHidden, kLeftEdge, true, true, true, sim::Read::CursorInfo},
    {"clipped, clip failing", &kSide, kClipPrimary, kLeftEdge, true, true, true, sim::Read::ClipCursor},
    {"fullscreen, foreground failing", &kOne, kFullscreen, kLeftEdge, true, true, true, sim::Read::ForegroundWindow},
    {"fullscreen, its rectangle failing", &kOne, kFullscreen, kLeftEdge, true, true, true, sim::Read::WindowRect},
    {"fullscreen, its class failing", &kOne, kFullscreen, kLeftEdge, true, true, true, sim::Read::ClassName},
    {"the shell's window, shell window failing", &kOne, kShell, kLeftEdge, true, true, true, sim::Read::ShellWindow},
    {"maximized with a caption, style failing", &kOne, kMaximized, kLeftEdge, true, true, true,
     sim::Read::WindowLong},
    {"auto-hide bar on this edge, bar query failing", &kOne, kLeftBar, kLeftEdge, true, true, true,
     sim::Read::AutoHideBar},
};

// What the cases use of the fixture; they run on fresh programs of their own.
struct Tools : AppTest {
    static void Again(const Layout& layout) {
        DoneRuntime();
        Form1 = nullptr;
        sim::Reset();
        InitRuntime();
        sim::SetMonitors(layout);
        Application->Initialize();
        Application->CreateForm(Form1);
    }
    static int Boxes() { return ErrorBoxes(); }
};

void Tick(TTimer* timer) {
    timer->SetEnabled(true);
    sim::Run(timer->Interval());
    timer->SetEnabled(false);
}

// One tick of each effect on a fresh program in the row's state; what each
// did that the row does not say.
Problems Play(const Row& row) {
    Problems p;
    const auto want = [&](bool ok, const std::string& what) {
        if (!ok) p.push_back(std::string(row.name) + ": " + what);
    };
    Tools::Again(*row.layout);
    row.state();
    if (row.failing != sim::Read::Count) sim::FailRead(row.failing, true);

    TForm1& f = *Form1;
    f.Inertia = {};
    f.Inertia.PrevX = 470;
    f.Inertia.PrevY = 300;
    sim::MoveCursor(500, 300);
    sim::ClearCursorMoves();
    Tick(f.timInertia);
    if (row.inertiaActs)
        want(sim::Cursor() == os::Point{502, 300} && f.Inertia.VelocityX == 27, "inertia did not step on");
    else
        want(sim::CursorMoves().empty() && f.Inertia.VelocityX == 0 && f.Inertia.PrevX == 500,
             "inertia did not stand aside: at " + Str(sim::Cursor()) + ", velocity " +
                 std::to_string(f.Inertia.VelocityX));

    sim::MoveCursor(row.jumpAt.x, row.jumpAt.y);
    sim::ClearCursorMoves();
    Tick(f.timJump);
    if (row.jumpActs)
        want(sim::Cursor() != row.jumpAt, "the jump did not wrap");
    else
        want(sim::CursorMoves().empty(), "the jump did not stand aside: at " + Str(sim::Cursor()));

    f.SaverCorner.WasInCorner = true;
    sim::MoveCursor(5, 763);
    const int before = sim::ScreenSaverRequests();
    Tick(f.timSSaver);
    if (row.saverActs)
        want(sim::ScreenSaverRequests() == before + 1, "no screen saver");
    else
        want(sim::ScreenSaverRequests() == before && !f.SaverCorner.WasInCorner,
             "the saver corner did not stand aside");
    if (row.failing != sim::Read::Count) want(sim::ReadCalls(row.failing) > 0, "the failing read was not made");
    want(Tools::Boxes() == 0, "an error box");
    return p;
}

Problems PlayTable() {
    Problems all;
    for (const Row& row : kRows) {
        Problems p = Play(row);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// ---- when a state ends ---------------------------------------------------------

struct Ending {
    const char* name;
    void (*play)(Problems& p);
};

// A 100 px push sets the cursor gliding; a press ends the glide at once, and
// after the release nothing glides on.
void GlideEndedByAPress(Problems& p) {
    Tools::Again(kOne);
    TForm1& f = *Form1;
    f.Inertia.PrevX = 300;
    f.Inertia.PrevY = 300;
    sim::MoveCursor(400, 300);
    f.timInertia->SetEnabled(true);
    sim::Run(100);
    const os::Point pressedAt = sim::Cursor();
    if (pressedAt.x <= 400) p.push_back("no glide before the press");
    sim::PressButton(os::VK_LBUTTON);
    sim::Run(50);
    if (sim::Cursor() != pressedAt) p.push_back("glided on while the button was held");
    sim::ReleaseButton(os::VK_LBUTTON);
    sim::Run(500);
    if (sim::Cursor() != pressedAt) p.push_back("glided on after the release, to " + Str(sim::Cursor()));
    // A new push starts from standstill: the worked 30 px push, 27 at its first tick.
    sim::MoveCursor(pressedAt.x + 30, 300);
    sim::Run(50);
    if (f.Inertia.VelocityX != 27) p.push_back("a push after the release: velocity " + std::to_string(f.Inertia.VelocityX));
}

// A cursor left on an edge while the jump stood aside stays there when the
// state ends, also moved along the edge; it is wrapped when it comes back to
// an edge after leaving it.
void LeftOnTheEdge(Problems& p, const Layout& layout, void (*begin)(), void (*end)(), os::Point edge,
                   os::Point along, os::Point off, os::Point wrapsTo) {
    Tools::Again(layout);
    Form1->timJump->SetEnabled(true);
    begin();
    sim::MoveCursor(off.x, off.y);
    sim::Run(30);
    sim::MoveCursor(edge.x, edge.y);
    sim::Run(60);
    end();
    sim::Run(300);
    if (sim::Cursor() != edge) p.push_back("wrapped on release, to " + Str(sim::Cursor()));
    sim::MoveCursor(along.x, along.y);
    sim::Run(60);
    if (sim::Cursor() != along) p.push_back("wrapped along the edge");
    sim::MoveCursor(off.x, off.y);
    sim::Run(30);
    sim::MoveCursor(along.x, along.y);
    sim::Run(30);
    if (sim::Cursor() != wrapsTo) p.push_back("not wrapped on the next arrival: " + Str(sim::Cursor()));
}

// A window dragged to the left edge and let go there.
void SnappedAtTheEdge(Problems& p) {
    LeftOnTheEdge(
        p, kOne, [] { sim::PressButton(os::VK_LBUTTON); }, [] { sim::ReleaseButton(os::VK_LBUTTON); }, {0, 300},
        {0, 200}, {40, 200}, {1022, 200});
}

// A game hides the cursor on the desktop's right end and shows it again.
void HiddenOnTheEdge(Problems& p) {
    LeftOnTheEdge(
        p, kSide, [] { sim::SetCursorFlags(0); }, [] { sim::SetCursorFlags(os::CURSOR_SHOWING); }, {1823, 300},
        {1823, 200}, {1700, 200}, {1, 200});
}

// The saver corner counts its two ticks from the end of the state.
void SaverCountsAgain(Problems& p) {
    Tools::Again(kOne);
    Form1->timSSaver->SetEnabled(true);
    sim::MoveCursor(5, 763);
    sim::Run(1000);
    sim::PressButton(os::VK_MBUTTON);
    sim::Run(1000);
    sim::ReleaseButton(os::VK_MBUTTON);
    sim::Run(1000);
    if (sim::ScreenSaverRequests() != 0) p.push_back("a request at the first tick after the state");
    sim::Run(1000);
    if (sim::ScreenSaverRequests() != 1) p.push_back("no request at the second");
}

const Ending kEndings[] = {
    {"a glide ended by a press", GlideEndedByAPress},
    {"snapped at the edge", SnappedAtTheEdge},
    {"hidden on the edge", HiddenOnTheEdge},
    {"the saver counts again", SaverCountsAgain},
};

Problems PlayEndings() {
    Problems all;
    for (const Ending& e : kEndings) {
        Problems p;
        e.play(p);
        if (Tools::Boxes() != 0) p.push_back("an error box");
        for (const std::string& what : p) all.push_back(std::string(e.name) + ": " + what);
    }
    return all;
}

class AsideTest : public AppTest {
protected:
    void TearDown() override {
        Effects::Planted = Effects::TPlanted::None;
        AppTest::TearDown();
    }
};

TEST_F(AsideTest, EachStateByEachEffect) {
    const Problems p = PlayTable();
    EXPECT_TRUE(p.empty()) << ::testing::PrintToString(p);
}

TEST_F(AsideTest, WhenAStateEnds) {
    const Problems p = PlayEndings();
    EXPECT_TRUE(p.empty()) << ::testing::PrintToString(p);
}

// A tick with nothing to do asks nothing: the cursor off every edge and out
// of the corner, a glide below a pixel, the effects at rest and their look.
TEST_F(AsideTest, NoReadWhereNothingIsToBeDone) {
    const auto reads = [] {
        std::uint64_t n = 0;
        for (int r = 0; r < int(sim::Read::Count); ++r) n += sim::ReadCalls(sim::Read(r));
        return n;
    };
    Tools::Again(kSide);
    sim::PressButton(os::VK_LBUTTON);   // a state that holds throughout
    TForm1& f = *Form1;
    sim::MoveCursor(500, 300);
    f.Inertia.PrevX = 500;   // a glide of a velocity of 4: no step, and no hand
    f.Inertia.PrevY = 300;
    f.Inertia.VelocityX = 4;
    f.timInertia->SetEnabled(true);
    f.timJump->SetEnabled(true);
    f.pmiSaver->Click();
    sim::Run(5000);
    EXPECT_EQ(reads(), 0u);
    EXPECT_TRUE(f.timInertia->Resting());
    EXPECT_TRUE(f.timJump->Resting());
    f.pmiSaver->Click();   // the look takes the saver's place
    ASSERT_TRUE(f.LookTimer()->Enabled());
    sim::Run(3000);
    EXPECT_EQ(reads(), 0u);
    EXPECT_EQ(sim::Cursor(), (os::Point{500, 300}));

    // Where an effect would act, it asks, once a tick.
    f.timInertia->SetEnabled(false);
    sim::MoveCursor(1823, 300);
    sim::Run(30);
    EXPECT_EQ(sim::ReadCalls(sim::Read::AsyncKeyState), 1u);   // the left button, found at once
    EXPECT_EQ(sim::Cursor(), (os::Point{1823, 300}));
}

// A slow drag makes no step, but a set to the place a tick read would pull
// the cursor back by whatever the hand did since: such a tick asks too.
TEST_F(AsideTest, ASlowDragIsNeverSetBack) {
    Tools::Again(kSide);
    TForm1& f = *Form1;
    sim::MoveCursor(500, 300);
    f.Inertia = {};
    f.Inertia.PrevX = 500;
    f.Inertia.PrevY = 300;
    sim::PressButton(os::VK_LBUTTON);
    f.timInertia->SetEnabled(true);
    sim::ClearCursorMoves();
    for (int tick = 0; tick < 6; ++tick) {
        sim::MoveCursor(501 + tick, 300);   // a pixel a tick: a velocity of 0
        sim::Run(50);
    }
    EXPECT_TRUE(sim::CursorMoves().empty()) << ::testing::PrintToString(sim::CursorMoves());
    EXPECT_EQ(sim::Cursor(), (os::Point{506, 300}));
}

// The shell's answer on a bar is a message to another process: the jump
// asks it again about once a second of ticks on the ends, and afresh after a
// rest, never once a tick.
Problems AskingTheShell() {
    Problems p;
    const auto asked = [] { return sim::ReadCalls(sim::Read::AutoHideBar); };
    TForm1* f = nullptr;
    const auto start = [&] {
        Tools::Again(kOne);
        f = Form1;
        f->timJump->SetEnabled(true);
    };

    // A hand that throws the cursor at the left edge every tick.
    start();
    for (int tick = 0; tick < 2 * Effects::kBarKeptTicks; ++tick) {
        sim::MoveCursor(0, 300);
        sim::Run(30);
        if (sim::Cursor() != os::Point{1022, 300}) {
            p.push_back("wrapping again and again: not wrapped at tick " + std::to_string(tick));
            break;
        }
    }
    if (asked() > 2) p.push_back("wrapping again and again: the shell asked " + std::to_string(asked()) + " times");

    // Running along the bottom edge over a bar that goes away.
    start();
    Bar(0, os::ABE_BOTTOM);
    int x = 100;
    for (int tick = 0; tick < 5; ++tick, x += 5) {
        sim::MoveCursor(x, 767);
        sim::Run(30);
    }
    if (sim::Cursor() != os::Point{x - 5, 767}) p.push_back("running along a bar: wrapped");
    sim::SetAutoHideBar(0, os::ABE_BOTTOM, 0);
    int ticks = 0;
    for (; ticks <= Effects::kBarKeptTicks && sim::Cursor().y == 767; ++ticks, x += 5) {
        sim::MoveCursor(x, 767);
        sim::Run(30);
    }
    if (sim::Cursor().y == 767)
        p.push_back("running along a bar: still not wrapped " + std::to_string(ticks) + " ticks after it went");

    // Resting on a bar's edge, then the bar goes; the next arrival wraps.
    start();
    Bar(0, os::ABE_BOTTOM);
    sim::MoveCursor(500, 767);
    sim::Run(300);
    if (!f->timJump->Resting()) p.push_back("resting on a bar: no rest");
    sim::SetAutoHideBar(0, os::ABE_BOTTOM, 0);
    sim::MoveCursor(510, 767);
    sim::Run(60);
    if (sim::Cursor().y == 767) p.push_back("resting on a bar: the answer from before the rest kept");
    if (Tools::Boxes() != 0) p.push_back("an error box");
    return p;
}

TEST_F(AsideTest, TheShellIsAskedAboutOnceASecond) {
    const Problems p = AskingTheShell();
    EXPECT_TRUE(p.empty()) << ::testing::PrintToString(p);
}

TEST_F(AsideTest, EachPlantedFaultFailsARow) {
    using Effects::TPlanted;
    struct Fault {
        TPlanted planted;
        const char* failsRow;
    };
    const Fault faults[] = {
        {TPlanted::OnlyLeftButton, "right button: "},
        {TPlanted::ClipAgainstPrimary, "clip to the primary of two: "},
        {TPlanted::VelocityKeptAside, "left button: inertia"},
        {TPlanted::VelocityKeptAside, "a glide ended by a press: glided on after the release"},
        {TPlanted::WrapOnRelease, "snapped at the edge: wrapped on release"},
        {TPlanted::FailedReadInState, "hidden, cursor info failing: "},
        {TPlanted::FailedReadInState, "clipped, clip failing: "},
        {TPlanted::BarAnswerKept, "running along a bar: still not wrapped"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.failsRow);
        Effects::Planted = f.planted;
        Problems p = PlayTable();
        for (const Problems& more : {PlayEndings(), AskingTheShell()}) p.insert(p.end(), more.begin(), more.end());
        Effects::Planted = TPlanted::None;
        const bool failsIt =
            std::any_of(p.begin(), p.end(), [&](const std::string& w) { return w.rfind(f.failsRow, 0) == 0; });
        EXPECT_TRUE(failsIt) << ::testing::PrintToString(p);
    }
}

}  // namespace
