// What the program spends while it sits in the notification area with every
// effect off: no timer armed, the hover poller paused, no animation thread,
// nothing read from the mouse.
#include "AppFixture.h"
#include "os/sim/sim_shell.h"

namespace {

struct IdleCase {
    const char* name;
    const char* ini;
    std::vector<const char*> menuChoices;   // made after the start
};

const IdleCase kIdleCases[] = {
    {"StartedWithEveryEffectOff", "[Menu]\r\nInertia=0\r\nJump=0\r\nSaver=0\r\n", {}},
    {"EveryEffectSwitchedOffFromTheMenu", "[Menu]\r\nInertia=1\r\nSaver=1\r\n",
     {"慣性付加", "カーソルジャンプ", "カーソルジャンプ", "スクリーンセーバー起動"}},
};

class IdleTest : public AppTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTest, NothingRunsOnceTheCursorHasLeftTheIcon) {
    StartWithIni(GetParam().ini);
    for (const char* caption : GetParam().menuChoices) ChooseFromMenu(caption);
    ASSERT_FALSE(Form1->pmiInertia->Checked() || Form1->pmiJump->Checked() || Form1->pmiSaver->Checked());

    // The user rests on the icon, which wakes the hover poller, and leaves.
    const os::Handle trayWindow = Form1->TrayIcon->TaskTrayIcon()->Handle();
    sim::MoveCursor(1013, 757);
    os::PostMessage(trayWindow, WM_TRAYNOTIFY, 1, os::WM_MOUSEMOVE);
    sim::Run(300);
    sim::MoveCursor(500, 300);
    sim::Run(1000);

    const std::uint64_t reads = sim::CursorReadCount();
    const std::uint64_t metrics = sim::ScreenMetricQueries();
    sim::Run(10 * 60 * 1000);
    EXPECT_TRUE(sim::Timers().empty());
    const TMouseEventMaker* poller = Form1->TrayIcon->ToolTipStyle()->MouseEventMaker();
    ASSERT_NE(poller, nullptr);
    EXPECT_TRUE(poller->Suspended());
    EXPECT_EQ(Form1->TrayIcon->Animation(), nullptr);
    EXPECT_EQ(sim::LiveThreads(), 1);   // the paused poller
    EXPECT_EQ(sim::CursorReadCount(), reads);
    EXPECT_EQ(sim::ScreenMetricQueries(), metrics);
}

INSTANTIATE_TEST_SUITE_P(App, IdleTest, ::testing::ValuesIn(kIdleCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
