// What the user and other programs hold, as the simulated Windows reports
// it: buttons, the cursor's flags and confinement, the foreground window,
// the shell's auto-hide bars.
#include "Probe.h"
#include "os/desktop.h"
#include "os/shell.h"
#include "os/sim/sim_shell.h"

namespace {

// The high bit while down; the low bit once, for a press since the last read.
TEST_F(OsTest, ButtonsAreReadAsTheHardwareHasThem) {
    EXPECT_EQ(os::GetAsyncKeyState(os::VK_XBUTTON2), 0);
    sim::PressButton(os::VK_XBUTTON2);
    EXPECT_EQ(static_cast<std::uint16_t>(os::GetAsyncKeyState(os::VK_XBUTTON2)), 0x8001u);
    EXPECT_EQ(static_cast<std::uint16_t>(os::GetAsyncKeyState(os::VK_XBUTTON2)), 0x8000u);
    EXPECT_EQ(os::GetAsyncKeyState(os::VK_LBUTTON), 0);
    sim::ReleaseButton(os::VK_XBUTTON2);
    EXPECT_EQ(os::GetAsyncKeyState(os::VK_XBUTTON2), 0);
    sim::PressButton(os::VK_RBUTTON);
    sim::ReleaseButton(os::VK_RBUTTON);
    EXPECT_EQ(os::GetAsyncKeyState(os::VK_RBUTTON), 1);
    sim::PressButton(os::VK_MBUTTON);
    sim::FailRead(sim::Read::AsyncKeyState, true);
    EXPECT_EQ(os::GetAsyncKeyState(os::VK_MBUTTON), 0);
    EXPECT_EQ(sim::ReadCalls(sim::Read::AsyncKeyState), 7u);
}

TEST_F(OsTest, TheCursorIsKeptInsideItsClip) {
    sim::SetMonitorsQuietly({{{0, 0, 1024, 768}}, {{-800, 168, 0, 768}}});
    os::Rect r;
    ASSERT_TRUE(os::GetClipCursor(r));
    EXPECT_EQ(r, (os::Rect{-800, 0, 1024, 768}));   // free: the bounding box

    sim::MoveCursor(-500, 500);
    const os::Rect clip{100, 100, 1200, 400};
    sim::ClipCursor(&clip);
    EXPECT_EQ(sim::Cursor(), (os::Point{100, 399}));
    ASSERT_TRUE(os::GetClipCursor(r));
    EXPECT_EQ(r, (os::Rect{100, 100, 1024, 400}));   // cut to the desktop
    os::SetCursorPos(2000, 50);
    EXPECT_EQ(sim::Cursor(), (os::Point{1023, 100}));
    sim::MoveCursor(0, 600);   // the user's hand too
    EXPECT_EQ(sim::Cursor(), (os::Point{100, 399}));
    sim::MoveCursorElsewhere(-700, 300);
    EXPECT_EQ(sim::Cursor(), (os::Point{100, 300}));

    sim::FailRead(sim::Read::ClipCursor, true);
    EXPECT_FALSE(os::GetClipCursor(r));
    sim::ClipCursor(nullptr);
    sim::MoveCursor(-700, 300);
    EXPECT_EQ(sim::Cursor(), (os::Point{-700, 300}));
}

TEST_F(OsTest, TheForegroundWindowAndTheDesktopsOwn) {
    std::uint32_t flags = 0;
    ASSERT_TRUE(os::GetCursorInfo(flags));
    EXPECT_EQ(flags, os::CURSOR_SHOWING);
    sim::SetCursorFlags(os::CURSOR_SUPPRESSED);
    ASSERT_TRUE(os::GetCursorInfo(flags));
    EXPECT_EQ(flags, os::CURSOR_SUPPRESSED);

    EXPECT_EQ(os::GetForegroundWindow(), 0u);
    const os::Handle game = sim::AddForeignWindow("GameWindowClass", os::WS_POPUP, 50);
    sim::SetWindowRect(game, {0, 0, 1024, 768}, true);
    sim::ActivateWindow(game);
    EXPECT_EQ(os::GetForegroundWindow(), game);
    EXPECT_TRUE(sim::ForegroundCalls().empty());   // the user's doing, not the program's
    os::Rect r;
    ASSERT_TRUE(os::GetWindowRect(game, r));
    EXPECT_EQ(r, (os::Rect{0, 0, 1024, 768}));
    EXPECT_TRUE(os::IsZoomed(game));
    char name[8];
    EXPECT_EQ(os::GetClassName(game, name, sizeof name), 7);
    EXPECT_STREQ(name, "GameWin");

    const os::Handle desktop = os::GetDesktopWindow();
    sim::ActivateWindow(desktop);
    EXPECT_EQ(os::GetForegroundWindow(), desktop);
    ASSERT_TRUE(os::GetWindowRect(desktop, r));
    EXPECT_EQ(r, (os::Rect{0, 0, 1024, 768}));
    EXPECT_EQ(os::GetShellWindow(), 0u);
    sim::SetShellWindow(game);
    EXPECT_EQ(os::GetShellWindow(), game);

    os::DestroyWindow(game);
    EXPECT_FALSE(os::GetWindowRect(game, r));
    EXPECT_EQ(os::GetClassName(game, name, sizeof name), 0);
    EXPECT_EQ(os::GetShellWindow(), 0u);
}

// The shell finds a query's monitor by its rectangle, and answers for one edge.
TEST_F(OsTest, AutoHideBarsPerMonitorAndEdge) {
    sim::SetMonitorsQuietly({{{0, 0, 1024, 768}}, {{1024, 0, 1824, 600}}});
    sim::SetAutoHideBar(1, os::ABE_TOP, 0x1234);
    EXPECT_EQ(os::GetAutoHideBarEx(os::ABE_TOP, {1024, 0, 1824, 600}), 0x1234u);
    EXPECT_EQ(os::GetAutoHideBarEx(os::ABE_TOP, {1000, 0, 1100, 600}), 0x1234u);   // overlaps it most
    EXPECT_EQ(os::GetAutoHideBarEx(os::ABE_BOTTOM, {1024, 0, 1824, 600}), 0u);
    EXPECT_EQ(os::GetAutoHideBarEx(os::ABE_TOP, {0, 0, 1024, 768}), 0u);
    sim::FailRead(sim::Read::AutoHideBar, true);
    EXPECT_EQ(os::GetAutoHideBarEx(os::ABE_TOP, {1024, 0, 1824, 600}), 0u);
    sim::FailRead(sim::Read::AutoHideBar, false);
    sim::SetAutoHideBar(1, os::ABE_TOP, 0);
    EXPECT_EQ(os::GetAutoHideBarEx(os::ABE_TOP, {1024, 0, 1824, 600}), 0u);
}

}  // namespace
