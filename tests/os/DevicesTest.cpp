// Cursor and screen, module and resources.
#include <filesystem>
#include <fstream>

#include "Probe.h"

namespace {

TEST_F(OsTest, SetCursorPosIsConfinedToTheScreenButRecordedAsAsked) {
    sim::SetScreenSize(800, 600);
    struct Case {
        os::Point asked, lands;
    };
    const Case cases[] = {
        {{10, 20}, {10, 20}},    {{-5, 300}, {0, 300}},    {{800, 599}, {799, 599}},
        {{400, -1}, {400, 0}},   {{5000, 5000}, {799, 599}},
    };
    std::vector<os::Point> asked;
    for (const Case& c : cases) {
        EXPECT_TRUE(os::SetCursorPos(c.asked.x, c.asked.y));
        EXPECT_EQ(sim::Cursor(), c.lands) << c.asked.x << "," << c.asked.y;
        asked.push_back(c.asked);
    }
    EXPECT_EQ(sim::CursorMoves(), asked);
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXSCREEN), 800);
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CYSCREEN), 600);
    EXPECT_EQ(sim::ScreenMetricQueries(), 2u);

    sim::MoveCursor(-300, 650);   // another monitor
    os::Point p;
    ASSERT_TRUE(os::GetCursorPos(p));
    EXPECT_EQ(p, (os::Point{-300, 650}));
}

// Two monitors of different heights with a gap between them, a pseudo-monitor
// of a mirroring driver on the primary.
TEST_F(OsTest, MonitorsAreEnumeratedCountedAndKeepTheCursorOnThem) {
    sim::SetMonitorsQuietly({{{0, 0, 1024, 768}}, {{-800, 168, 0, 768}, 144}, {{1124, 0, 1924, 600}},
                             {{0, 0, 1024, 768}, 96, true}});
    const std::pair<int, int> metrics[] = {
        {os::SM_CXSCREEN, 1024},       {os::SM_CYSCREEN, 768},       {os::SM_XVIRTUALSCREEN, -800},
        {os::SM_YVIRTUALSCREEN, 0},    {os::SM_CXVIRTUALSCREEN, 2724}, {os::SM_CYVIRTUALSCREEN, 768},
        {os::SM_CMONITORS, 3},
    };
    for (auto [index, value] : metrics) EXPECT_EQ(os::GetSystemMetrics(index), value) << "metric " << index;

    std::vector<std::pair<os::Rect, bool>> listed;
    const auto collect = [](os::Handle monitor, const os::Rect& rect, void* data) noexcept {
        static_cast<decltype(listed)*>(data)->emplace_back(rect, os::IsMirroringMonitor(monitor));
        return true;
    };
    ASSERT_TRUE(os::EnumDisplayMonitors(collect, &listed));
    EXPECT_EQ(listed, (std::vector<std::pair<os::Rect, bool>>{{{0, 0, 1024, 768}, false},
                                                              {{-800, 168, 0, 768}, false},
                                                              {{1124, 0, 1924, 600}, false},
                                                              {{0, 0, 1024, 768}, true}}));

    struct Case {
        os::Point asked, lands;
    };
    const Case cases[] = {
        {{-400, 300}, {-400, 300}},   // on the left monitor
        {{-400, 100}, {-400, 168}},   // above it, where no monitor is
        {{1070, 300}, {1023, 300}},   // in the gap, nearer the primary
        {{1080, 300}, {1124, 300}},   // in the gap, nearer the right one
        {{1500, 700}, {1500, 599}},   // below the shorter monitor
        {{-5000, 5000}, {-800, 767}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(os::SetCursorPos(c.asked.x, c.asked.y));
        EXPECT_EQ(sim::Cursor(), c.lands) << c.asked.x << "," << c.asked.y;
    }

    // Unplugging the monitor under the cursor puts it on the nearest one left.
    sim::SetMonitorsQuietly({{{0, 0, 1024, 768}}});
    EXPECT_EQ(sim::Cursor(), (os::Point{0, 767}));
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CMONITORS), 1);

    sim::SetMonitorsQuietly({});
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CMONITORS), 0);
    EXPECT_EQ(os::GetSystemMetrics(os::SM_CXSCREEN), 0);
    sim::FailMonitorEnum(true);
    EXPECT_FALSE(os::EnumDisplayMonitors(collect, &listed));
}

TEST_F(OsTest, InjectedReadFailuresAndTheReadHook) {
    sim::MoveCursor(100, 100);
    sim::FailCursorReads(os::ERROR_ACCESS_DENIED_, 2);
    sim::OnCursorRead([](int index) { sim::MoveCursor(100 + index, 100); });
    std::vector<bool> ok;
    os::Point p;
    for (int i = 0; i < 3; ++i) {
        os::SetLastError(0);
        ok.push_back(os::GetCursorPos(p));
        if (!ok.back()) {
            EXPECT_EQ(os::GetLastError(), os::ERROR_ACCESS_DENIED_);
        }
    }
    EXPECT_EQ(ok, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(p, (os::Point{102, 100}));   // the user moved before the read was answered
    EXPECT_EQ(sim::CursorReadCount(), 3u);

    sim::OnCursorRead(nullptr);
    sim::FailCursorReads(5, -1);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(os::GetCursorPos(p));
    sim::FailCursorReads(0, 0);
    EXPECT_TRUE(os::GetCursorPos(p));
}

TEST_F(OsTest, WindowsPathsMapUnderOneHostRoot) {
    const std::string root = sim::HostPath("C:\\");
    struct Case {
        const char* windows;
        std::string host;
    };
    const std::string base = root.substr(0, root.size() - 2);   // without "/c"
    const Case cases[] = {
        {"C:\\Program Files\\Pointrix\\Pointrix.ini", base + "/c/Program Files/Pointrix/Pointrix.ini"},
        {"d:\\data\\..\\x.txt", base + "/d/x.txt"},
        {"relative\\a.ini", base + "/c/relative/a.ini"},
        {"C:/Windows/win.ini", base + "/c/Windows/win.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(sim::HostPath(c.windows), c.host) << c.windows;

    EXPECT_EQ(os::ModuleFileName(), "C:\\Program Files\\Pointrix\\Pointrix.exe");
    EXPECT_EQ(os::WindowsDirectory(), "C:\\Windows");
    // The exe's folder exists, so files can be written beside it.
    std::ofstream(sim::HostPath("C:\\Program Files\\Pointrix\\Pointrix.ini")) << "[x]\n";
    EXPECT_TRUE(std::filesystem::exists(sim::HostPath("C:\\Program Files\\Pointrix\\Pointrix.ini")));
    sim::Reset();   // a fresh machine has fresh disks
    EXPECT_FALSE(std::filesystem::exists(sim::HostPath("C:\\Program Files\\Pointrix\\Pointrix.ini")));
}

TEST_F(OsTest, IconsAreCountedUntilDestroyed) {
    const os::Handle icon = os::LoadIcon(os::ModuleInstance(), "MAINICON");
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(os::LoadIcon(os::ModuleInstance(), "OTHER"), 0u);
    sim::AddIconResource("OTHER");
    const os::Handle other = os::LoadIcon(os::ModuleInstance(), "OTHER");
    const os::Handle copy = os::CopyIcon(icon);
    EXPECT_NE(copy, icon);
    EXPECT_EQ(sim::LiveIcons(), 3);
    EXPECT_TRUE(os::DestroyIcon(icon));
    EXPECT_FALSE(os::DestroyIcon(icon));
    EXPECT_EQ(os::CopyIcon(icon), 0u);
    EXPECT_TRUE(os::DestroyIcon(copy));
    EXPECT_TRUE(os::DestroyIcon(other));
    EXPECT_EQ(sim::LiveIcons(), 0);
    EXPECT_NE(os::LoadCursor(0, os::IDC_ARROW), 0u);
}

}  // namespace
