// The main thread's queue and timers on the virtual clock.
#include "Probe.h"

namespace {

constexpr std::uint32_t kA = os::WM_USER + 1, kB = os::WM_USER + 2, kC = os::WM_USER + 3;
using os::WM_TIMER;

TEST_F(OsTest, TimersTickOnTheirGridInTimeOrder) {
    os::SetTimer(wnd, 1, 30, nullptr);
    os::SetTimer(wnd, 2, 50, nullptr);
    sim::Run(150);
    const std::vector<Arrival> expected{{30, WM_TIMER, 1},  {50, WM_TIMER, 2},  {60, WM_TIMER, 1},
                                        {90, WM_TIMER, 1},  {100, WM_TIMER, 2}, {120, WM_TIMER, 1},
                                        {150, WM_TIMER, 1}, {150, WM_TIMER, 2}};
    EXPECT_EQ(gArrivals, expected);
    EXPECT_EQ(sim::Now(), 150u);
}

TEST_F(OsTest, ALateTimerTicksOnceAndKeepsItsGrid) {
    os::SetTimer(wnd, 7, 10, nullptr);
    bool first = true;
    gOnMessage = [&](os::Handle, std::uint32_t, os::WParam, os::LParam) {
        if (std::exchange(first, false)) os::Sleep(35);   // the handler hogs the thread
    };
    sim::Run(60);
    const std::vector<Arrival> expected{
        {10, WM_TIMER, 7}, {45, WM_TIMER, 7}, {50, WM_TIMER, 7}, {60, WM_TIMER, 7}};
    EXPECT_EQ(gArrivals, expected);
}

TEST_F(OsTest, WmTimerWaitsForAnEmptyQueue) {
    os::SetTimer(wnd, 1, 10, nullptr);
    gOnMessage = [&](os::Handle h, std::uint32_t msg, os::WParam, os::LParam) {
        if (msg == kA) {
            os::Sleep(25);
            os::PostMessage(h, kB, 0, 0);
        }
    };
    os::PostMessage(wnd, kA, 0, 0);
    sim::Run(30);
    const std::vector<Arrival> expected{{0, kA, 0}, {25, kB, 0}, {25, WM_TIMER, 1}, {30, WM_TIMER, 1}};
    EXPECT_EQ(gArrivals, expected);
}

TEST_F(OsTest, TimerProcedureGetsTheTickCount) {
    static std::vector<std::pair<os::WParam, os::LParam>> calls;
    calls.clear();
    const auto id = os::SetTimer(0, 0, 40, [](os::Handle, std::uint32_t msg, os::WParam w, os::LParam l) -> os::LResult {
        EXPECT_EQ(msg, WM_TIMER);
        calls.emplace_back(w, l);
        return 0;
    });
    ASSERT_NE(id, 0u);
    EXPECT_NE(os::SetTimer(0, 0, 40, nullptr), id);   // a thread timer gets a fresh id
    sim::Run(80);
    EXPECT_EQ(calls, (std::vector<std::pair<os::WParam, os::LParam>>{{id, 40}, {id, 80}}));
    EXPECT_TRUE(gArrivals.empty());
}

TEST_F(OsTest, SetTimerRestartsFailsOnRequestAndDiesWithItsWindow) {
    os::SetTimer(wnd, 1, 30, nullptr);
    sim::Run(20);
    EXPECT_EQ(os::SetTimer(wnd, 1, 30, nullptr), 1u);   // restart: next tick at 50
    ASSERT_EQ(sim::Timers().size(), 1u);
    sim::Run(40);
    EXPECT_EQ(gArrivals, (std::vector<Arrival>{{50, WM_TIMER, 1}}));

    sim::FailSetTimer(1);
    EXPECT_EQ(os::SetTimer(wnd, 2, 10, nullptr), 0u);
    EXPECT_NE(os::GetLastError(), 0u);
    EXPECT_EQ(os::SetTimer(wnd, 2, 10, nullptr), 2u);

    os::PostMessage(wnd, kA, 0, 0);
    EXPECT_TRUE(os::DestroyWindow(wnd));
    EXPECT_TRUE(sim::Timers().empty());
    gArrivals.clear();
    sim::Run(100);
    EXPECT_TRUE(gArrivals.empty());
}

TEST_F(OsTest, PostedInOrderSentAtOnceAndNested) {
    std::vector<std::uint32_t> order;
    gOnMessage = [&](os::Handle h, std::uint32_t msg, os::WParam w, os::LParam) {
        order.push_back(msg * 10 + static_cast<std::uint32_t>(w));
        if (msg == kA && w == 1) {
            os::PostMessage(h, kC, 0, 0);                       // after everything queued
            EXPECT_EQ(os::SendMessage(h, kB, 0, 0), 0);         // runs now, inside this one
        }
        if (msg == kB) os::SendMessage(h, kC, 9, 0);
    };
    os::PostMessage(wnd, kA, 1, 0);
    os::PostMessage(wnd, kA, 2, 0);
    EXPECT_TRUE(order.empty());
    sim::Flush();
    EXPECT_EQ(order, (std::vector<std::uint32_t>{kA * 10 + 1, kB * 10, kC * 10 + 9, kA * 10 + 2, kC * 10}));
}

TEST_F(OsTest, GetMessageWaitsForTheNextEventPeekNeverDoes) {
    os::Msg m;
    EXPECT_FALSE(os::PeekMessage(m));
    EXPECT_EQ(os::GetMessage(m), -1);   // nothing could ever arrive
    os::SetTimer(wnd, 3, 250, nullptr);
    EXPECT_FALSE(os::PeekMessage(m));
    EXPECT_EQ(sim::Now(), 0u);
    ASSERT_EQ(os::GetMessage(m), 1);
    EXPECT_EQ(sim::Now(), 250u);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 3u);
    EXPECT_TRUE(gArrivals.empty());   // taken, not yet dispatched
    os::DispatchMessage(m);
    EXPECT_EQ(gArrivals.size(), 1u);
}

TEST_F(OsTest, QuitComesAfterPostedMessagesAndStopsDelivery) {
    os::SetTimer(wnd, 1, 10, nullptr);
    os::PostMessage(wnd, kA, 0, 0);
    os::PostQuitMessage(3);
    sim::Run(50);
    EXPECT_EQ(gArrivals, (std::vector<Arrival>{{0, kA, 0}}));
    EXPECT_EQ(sim::Now(), 50u);
    os::Msg m;
    EXPECT_EQ(os::GetMessage(m), 0);
    EXPECT_EQ(m.message, os::WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
    sim::Flush();   // the quit is taken: the overdue timer ticks once
    EXPECT_EQ(gArrivals.size(), 2u);
}

TEST_F(OsTest, WindowsClassesAndDefaults) {
    os::WndClass wc;
    wc.proc = &ProbeProc;
    wc.className = "probe";
    EXPECT_FALSE(os::RegisterClass(wc));            // names ignore case
    EXPECT_FALSE(os::UnregisterClass("Probe", 0));  // a window of it lives
    EXPECT_EQ(os::CreateWindowEx(0, "Nope", "", 0, 0, 0, 0, 0, 0, 0, 0), 0u);

    EXPECT_EQ(os::DefWindowProc(wnd, os::WM_QUERYENDSESSION, 0, 0), 1);
    os::SendMessage(wnd, os::WM_SYSCOMMAND, os::SC_SCREENSAVE, 0);
    EXPECT_EQ(sim::ScreenSaverRequests(), 1);
    os::SendMessage(wnd, os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
    EXPECT_TRUE(os::IsIconic(wnd));
    os::SendMessage(wnd, os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
    EXPECT_FALSE(os::IsIconic(wnd));

    EXPECT_FALSE(os::IsWindowVisible(wnd));
    EXPECT_FALSE(os::ShowWindow(wnd, os::SW_SHOW));
    EXPECT_TRUE(os::ShowWindow(wnd, os::SW_HIDE));
    EXPECT_TRUE(sim::Window(wnd).everShown);
    EXPECT_TRUE(os::SetForegroundWindow(wnd));
    EXPECT_EQ(sim::ForegroundWindow(), wnd);

    EXPECT_TRUE(os::DestroyWindow(wnd));
    EXPECT_FALSE(os::IsWindow(wnd));
    EXPECT_EQ(os::SendMessage(wnd, kA, 0, 0), 0);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_WINDOW_HANDLE_);
    EXPECT_EQ(sim::ForegroundWindow(), 0u);
    EXPECT_TRUE(os::UnregisterClass("Probe", 0));
}

TEST_F(OsTest, RegisteredMessagesAndBroadcasts) {
    const auto tc = os::RegisterWindowMessage("TaskbarCreated");
    EXPECT_GE(tc, 0xC000u);
    EXPECT_EQ(os::RegisterWindowMessage("taskbarcreated"), tc);
    EXPECT_NE(os::RegisterWindowMessage("Other"), tc);

    const auto child = os::CreateWindowEx(0, "Probe", "", 0, 0, 0, 0, 0, wnd, 0, 0);
    const auto second = os::CreateWindowEx(0, "Probe", "", 0, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(child, 0u);
    std::vector<os::Handle> reached;
    gOnMessage = [&](os::Handle h, std::uint32_t msg, os::WParam, os::LParam) {
        if (msg == tc) reached.push_back(h);
    };
    sim::Broadcast(tc, 0, 0);
    EXPECT_TRUE(reached.empty());   // posted, not sent
    sim::Flush();
    EXPECT_EQ(reached, (std::vector<os::Handle>{wnd, second}));
}

TEST_F(OsTest, AnExceptionStopsAtTheSystemFrame) {
    static int reported = 0;
    reported = 0;
    os::SetCallbackExceptionHandler([] {
        try {
            throw;
        } catch (const std::runtime_error&) {
            ++reported;
        }
    });
    gOnMessage = [](os::Handle, std::uint32_t, os::WParam, os::LParam) { throw std::runtime_error("boom"); };
    os::PostMessage(wnd, kA, 0, 0);
    EXPECT_NO_THROW(sim::Flush());
    EXPECT_EQ(os::SendMessage(wnd, kA, 0, 0), 0);
    EXPECT_EQ(reported, 2);
}

}  // namespace
