// The mouse's raw input: registered for a window, it reaches that window as
// one WM_INPUT per move of the mouse, and nothing else makes it.
#include "Probe.h"
#include "os/sim/sim_shell.h"

namespace {

// Registers the mouse for raw input under different flags, targets and foreground windows, then
// moves the simulated mouse and checks who is told. A move made by sim::MoveCursor becomes a
// WM_INPUT for the registered window, delivered when sim::Run pumps the queue. Arrivals logged by
// the probe show the time and the RIM code in wParam, while the simulator's counters cover what
// the log cannot show, such as reports kept or registrations changed. Registering takes effect for
// later moves, so the order of register, foreground, move and run matters.
os::RawInputDevice Mouse(std::uint32_t flags, os::Handle target) {
    return {os::HID_USAGE_PAGE_GENERIC, os::HID_USAGE_GENERIC_MOUSE, flags, target};
}

std::vector<Arrival> Inputs() {
    std::vector<Arrival> out;
    for (const Arrival& a : gArrivals)
        if (a.msg == os::WM_INPUT) out.push_back(a);
    return out;
}

TEST_F(OsTest, RawMouseInputReachesItsWindowOnlyWhileRegistered) {
    sim::MoveCursor(10, 10);   // before any registration
    sim::Run(10);
    EXPECT_TRUE(Inputs().empty());

    const os::RawInputDevice sink = Mouse(os::RIDEV_INPUTSINK, wnd);
    ASSERT_TRUE(os::RegisterRawInputDevices(&sink, 1));
    EXPECT_EQ(sim::RawMouseTarget(), wnd);
    sim::MoveCursor(20, 10);
    sim::MoveCursor(20, 10);   // a mouse pushed against an edge reports too
    // Both reports are waiting when this run starts at clock 10, and they are delivered before the
    // clock moves on, hence two entries at 10.
    sim::Run(10);
    // RIM_INPUTSINK: the window has no focus.
    EXPECT_EQ(Inputs(), (std::vector<Arrival>{{10, os::WM_INPUT, 1}, {10, os::WM_INPUT, 1}}));

    // Another program's SetCursorPos, and the program's own, make none.
    sim::MoveCursorElsewhere(300, 200);
    ASSERT_TRUE(os::SetCursorPos(400, 200));
    sim::Run(10);
    EXPECT_EQ(Inputs().size(), 2u);
    EXPECT_EQ(sim::Cursor(), (os::Point{400, 200}));
    // This list holds the program's own SetCursorPos; the mouse's moves and the other program's
    // are absent from it.
    EXPECT_EQ(sim::CursorMoves(), (std::vector<os::Point>{{400, 200}}));

    const os::RawInputDevice remove = Mouse(os::RIDEV_REMOVE, 0);
    ASSERT_TRUE(os::RegisterRawInputDevices(&remove, 1));
    EXPECT_EQ(sim::RawMouseTarget(), 0u);
    sim::MoveCursor(30, 10);
    sim::Run(10);
    EXPECT_EQ(Inputs().size(), 2u);
    // The registration and the removal each count as a change.
    EXPECT_EQ(sim::RawMouseChanges(), 2u);
    EXPECT_EQ(sim::RawInputSent(), 2u);
}

TEST_F(OsTest, RawInputWithoutTheSinkFlagComesOnlyToTheForegroundWindow) {
    const os::RawInputDevice plain = Mouse(0, wnd);
    ASSERT_TRUE(os::RegisterRawInputDevices(&plain, 1));
    sim::MoveCursor(1, 1);
    sim::Run(10);
    EXPECT_TRUE(Inputs().empty());
    // The earlier move was dropped, not held: after this only the second move shows up, at clock
    // 10.
    os::SetForegroundWindow(wnd);
    sim::MoveCursor(2, 1);
    sim::Run(10);
    EXPECT_EQ(Inputs(), (std::vector<Arrival>{{10, os::WM_INPUT, 0}}));   // RIM_INPUT
}

// The foreground is a process's: RIM_INPUT while any window of the program
// is in front, RIM_INPUTSINK while another process's is. A RIM_INPUT report
// whose delivery ends without DefWindowProc is counted; a RIM_INPUTSINK one
// needs none.
TEST_F(OsTest, RawInputIsTheForegroundsWhileAnyWindowOfTheProcessIs) {
    os::WndClass keeper;
    // Returning 0 without DefWindowProc is what makes a foreground report count as kept.
    keeper.proc = [](os::Handle hwnd, std::uint32_t msg, os::WParam w, os::LParam l) -> os::LResult {
        if (msg == os::WM_INPUT) return 0;
        return os::DefWindowProc(hwnd, msg, w, l);
    };
    keeper.className = "Keeper";
    ASSERT_TRUE(os::RegisterClass(keeper));
    const os::Handle kept = os::CreateWindowEx(0, "Keeper", "", os::WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    const os::Handle foreign = sim::AddForeignWindow("Elsewhere", os::WS_POPUP, 0x2000);
    struct Row {
        const char* name;
        os::Handle target, foreground;
        os::WParam code;
        std::uint64_t kept;   // the count after the move
    };
    const Row rows[] = {
        {"another window of the program in front", wnd, kept, 0, 0},
        {"the window itself in front", wnd, wnd, 0, 0},
        {"another process in front", wnd, foreign, 1, 0},
        {"kept, in the background", kept, foreign, 1, 0},
        {"kept, in the foreground", kept, wnd, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const os::RawInputDevice sink = Mouse(os::RIDEV_INPUTSINK, r.target);
        ASSERT_TRUE(os::RegisterRawInputDevices(&sink, 1));
        ASSERT_TRUE(os::SetForegroundWindow(r.foreground));
        gArrivals.clear();
        // The clock runs on by 10 ms per row, so the expected time is taken just before the move.
        const std::uint64_t at = sim::Now();
        sim::MoveCursor(7, 7);
        sim::Run(10);
        // Keeper does not write to gArrivals, so rows aimed at it are judged by the kept count
        // alone.
        if (r.target == wnd) EXPECT_EQ(Inputs(), (std::vector<Arrival>{{at, os::WM_INPUT, r.code}}));
        EXPECT_EQ(sim::RawInputKept(), r.kept);
    }
}

TEST_F(OsTest, RawInputRegistrationsTheSystemRefuses) {
    // Creating and destroying a window yields a handle that was valid once.
    const os::Handle other = os::CreateWindowEx(0, "Probe", "", os::WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    ASSERT_TRUE(os::DestroyWindow(other));
    struct Case {
        const char* name;
        os::RawInputDevice device;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"removal naming a window", Mouse(os::RIDEV_REMOVE, wnd), 87},
        {"input sink without a window", Mouse(os::RIDEV_INPUTSINK, 0), 87},
        {"a keyboard", {os::HID_USAGE_PAGE_GENERIC, 6, os::RIDEV_INPUTSINK, wnd}, 87},
        {"a window that is gone", Mouse(os::RIDEV_INPUTSINK, other), os::ERROR_INVALID_WINDOW_HANDLE_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(os::RegisterRawInputDevices(&c.device, 1));
        EXPECT_EQ(os::GetLastError(), c.error);
    }
    // A refused call leaves no target and is not counted as a change.
    EXPECT_EQ(sim::RawMouseTarget(), 0u);
    EXPECT_EQ(sim::RawMouseChanges(), 0u);
}

// A registration for a window destroyed since goes nowhere.
TEST_F(OsTest, RawInputForADestroyedWindowIsNotPosted) {
    const os::RawInputDevice sink = Mouse(os::RIDEV_INPUTSINK, wnd);
    ASSERT_TRUE(os::RegisterRawInputDevices(&sink, 1));
    ASSERT_TRUE(os::DestroyWindow(wnd));
    sim::MoveCursor(5, 5);
    sim::Run(10);
    EXPECT_TRUE(Inputs().empty());
    // An empty log alone would prove little, since the window is gone; the counter shows that no
    // report was sent.
    EXPECT_EQ(sim::RawInputSent(), 0u);
}

TEST_F(OsTest, TheRegistrationHookRunsBeforeTheRegistrationTakesEffect) {
    // Starts at 1 so that a hook that did not run cannot pass for one that saw no target.
    os::Handle seen = 1;
    sim::OnRawInputRegistration([&] { seen = sim::RawMouseTarget(); });
    const os::RawInputDevice sink = Mouse(os::RIDEV_INPUTSINK, wnd);
    ASSERT_TRUE(os::RegisterRawInputDevices(&sink, 1));
    EXPECT_EQ(seen, 0u);
    sim::OnRawInputRegistration(nullptr);
}

}  // namespace
