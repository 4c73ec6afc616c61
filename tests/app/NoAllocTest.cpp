// The effects allocate nothing on their ticks, nor the tray icon on the
// shell's callbacks and its hover checks. This file holds test_app's counting
// allocation functions.
#include "AppFixture.h"
#include "os/desktop.h"
#include "os/sim/sim_shell.h"
#include "support/CountingAllocator.h"

namespace {

class NoAllocTest : public AppTest {
protected:
    // Runs ticks of `ms` each; `between` runs before each tick, uncounted
    // (it stands for the user's hand). Returns the allocations the ticks made.
    template <class Between>
    static long CountTicks(int ticks, std::uint32_t ms, Between between) {
        long made = 0;
        for (int i = 0; i < ticks; ++i) {
            between(i);
            made += counting_allocator::Count([ms] { sim::Run(ms); });
        }
        return made;
    }
};

TEST_F(NoAllocTest, ThousandsOfTicksOfEachEffectAllocateNothing) {
    Start();
    // One monitor, and two with a mirroring pseudo-monitor, whose layout is
    // enumerated and filtered on every tick.
    const std::vector<sim::Monitor> layouts[] = {
        {{{0, 0, W, H}}},
        {{{0, 0, W, H}}, {{-800, 168, 0, 768}}, {{0, 0, W, H}, 96, true}},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.size());
        sim::SetMonitors(layout);
        Form1->timInertia->SetEnabled(true);
        // The user pushes the mouse back and forth; the glide moves the cursor on every tick.
        auto push = [](int i) {
            const os::Point at = sim::Cursor();
            sim::MoveCursor((i / 20) % 2 ? at.x - 15 : at.x + 15, at.y + ((i / 7) % 2 ? 3 : -3));
            if (i % 100 == 0) sim::ClearCursorMoves();
        };
        sim::MoveCursor(500, 400);
        CountTicks(300, 50, push);   // containers of the machine reach their size
        EXPECT_EQ(CountTicks(3000, 50, push), 0);
        EXPECT_GT(sim::CursorMoves().size(), 0u);
        Form1->timInertia->SetEnabled(false);

        Form1->timJump->SetEnabled(true);
        auto toAnEdge = [](int i) {
            const os::Point edges[] = {{0, 300}, {W - 1, 300}, {500, 0}, {500, H - 1}, {0, 0}, {400, 400}};
            const os::Point at = edges[i % 6];
            sim::MoveCursor(at.x, at.y);
            if (i % 100 == 0) sim::ClearCursorMoves();
        };
        CountTicks(300, 30, toAnEdge);
        EXPECT_EQ(CountTicks(3000, 30, toAnEdge), 0);
        Form1->timJump->SetEnabled(false);

        Form1->timSSaver->SetEnabled(true);
        auto inAndOut = [](int i) { sim::MoveCursor(i % 5 ? 3 : 300, H - 3); };
        CountTicks(300, 1000, inAndOut);
        const int requests = sim::ScreenSaverRequests();
        EXPECT_EQ(CountTicks(3000, 1000, inAndOut), 0);
        EXPECT_GT(sim::ScreenSaverRequests(), requests);
        Form1->timSSaver->SetEnabled(false);
    }
}

// The reads before an effect acts, and standing aside: a fullscreen game in
// front (read to its style) and the wallpaper's window in turn, an auto-hide
// bar on the primary's left edge, a button held now and then.
TEST_F(NoAllocTest, StandingAsideAllocatesNothing) {
    Start();
    sim::SetMonitors({{{0, 0, W, H}}, {{W, 0, W + 800, 600}}});
    const os::Handle game = sim::AddForeignWindow("Game", os::WS_POPUP, 77);
    sim::SetWindowRect(game, {0, 0, W, H}, true);
    const os::Handle wallpaper = sim::AddForeignWindow("WorkerW", os::WS_POPUP, 78);
    sim::SetWindowRect(wallpaper, {0, 0, W + 800, H});
    sim::SetAutoHideBar(0, os::ABE_LEFT, 0x4242);
    const auto states = [&](int i) {
        sim::ActivateWindow(i % 2 ? game : wallpaper);
        if (i % 7 == 0) sim::PressButton(os::VK_LBUTTON);
        if (i % 7 == 3) sim::ReleaseButton(os::VK_LBUTTON);
        if (i % 100 == 0) sim::ClearCursorMoves();
    };
    const struct {
        TTimer* timer;
        void (*hand)(int i);
    } effects[] = {
        {Form1->timInertia, [](int i) { sim::MoveCursor(300 + (i % 2) * 40, 300); }},
        {Form1->timJump, [](int i) { sim::MoveCursor(i % 3 == 0 ? 500 : i % 3 == 1 ? 0 : 1823, 300 + i % 5); }},
        {Form1->timSSaver, [](int) { sim::MoveCursor(3, H - 3); }},
    };
    for (const auto& e : effects) {
        SCOPED_TRACE(e.timer->Name);
        e.timer->SetEnabled(true);
        const auto both = [&](int i) {
            states(i);
            e.hand(i);
        };
        CountTicks(300, e.timer->Interval(), both);
        const std::uint64_t reads = sim::ReadCalls(sim::Read::WindowLong);
        EXPECT_EQ(CountTicks(3000, e.timer->Interval(), both), 0);
        EXPECT_GT(sim::ReadCalls(sim::Read::WindowLong), reads);   // read to the end
        e.timer->SetEnabled(false);
    }
}

// The cursor rests on the icon: the shell reports moves and clicks there, and
// the hover poller hands its check to the main thread every 100 ms.
TEST_F(NoAllocTest, TrayCallbacksAndHoverChecksAllocateNothing) {
    Start();
    const os::Handle trayWindow = Form1->TrayIcon->TaskTrayIcon()->Handle();
    sim::MoveCursor(1013, 757);
    auto shell = [trayWindow](int i) {
        const os::LParam codes[] = {os::WM_MOUSEMOVE, os::WM_LBUTTONDOWN, os::WM_LBUTTONUP, os::WM_MOUSEMOVE};
        os::PostMessage(trayWindow, WM_TRAYNOTIFY, 1, codes[i % 4]);
    };
    CountTicks(300, 100, shell);
    const std::uint64_t reads = sim::CursorReadCount();
    EXPECT_EQ(CountTicks(3000, 100, shell), 0);
    EXPECT_TRUE(Form1->TrayIcon->ToolTipStyle()->InState(tmsMouseInside));
    EXPECT_GE(sim::CursorReadCount() - reads, 2900u);   // the checks did run
}

// The fast effects stop at rest and start again: the hand moves now and
// then, another program moves the cursor, the look runs once a second.
TEST_F(NoAllocTest, RestAndWakeAllocateNothing) {
    Start();
    for (TTimer* timer : {Form1->timInertia, Form1->timJump}) {
        SCOPED_TRACE(timer->Name);
        timer->SetEnabled(true);
        const std::uint64_t changes = sim::RawMouseChanges();
        auto nowAndThen = [](int i) {
            if (i % 40 == 0) sim::MoveCursor(300 + i % 400, 300);
            if (i % 40 == 20) sim::MoveCursorElsewhere(200 + i % 400, 200);
            if (i % 400 == 0) sim::ClearCursorMoves();
        };
        CountTicks(400, 50, nowAndThen);
        EXPECT_EQ(CountTicks(4000, 50, nowAndThen), 0);
        EXPECT_GT(sim::RawMouseChanges() - changes, 100u);   // rested and woke, many times
        timer->SetEnabled(false);
    }
}

}  // namespace
