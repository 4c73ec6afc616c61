// Start-up from the settings file, and the exit command that saves it.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "os/sim/sim_profile.h"

namespace {

using StartupTest = AppTest;

TEST_F(StartupTest, ComponentsInResourceOrderWithTheirSettings) {
    Start();
    std::vector<std::string> names;
    for (int i = 0; i < Form1->ComponentCount(); ++i) names.push_back(Form1->Components(i)->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"timInertia", "TrayIcon", "PopupMenu", "Pointrix", "N2",
                                               "pmiInertia", "pmiJump", "pmiSaver", "N1", "Help",
                                               "Exit", "timJump", "timSSaver", "IniKit"}));
    EXPECT_EQ(Form1->timInertia->Interval(), 50u);
    EXPECT_EQ(Form1->timJump->Interval(), 30u);
    EXPECT_EQ(Form1->timSSaver->Interval(), 1000u);
    EXPECT_EQ(Form1->PopupMenu->Items()->Count(), 8);
    EXPECT_TRUE(Application->ShowHint);
    EXPECT_FALSE(Application->ShowMainForm);
    EXPECT_EQ(Application->MainForm(), Form1);
}

struct StartCase {
    const char* name;
    const char* ini;   // nullptr: no file
    std::vector<bool> checks, timers;
};

class StartFromFile : public StartupTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFromFile, MenuChecksAndTimersFollowTheFile) {
    const StartCase& c = GetParam();
    if (c.ini) WriteIni(c.ini);
    Start();
    EXPECT_EQ(Checks(), c.checks);
    EXPECT_EQ(TimersOn(), c.timers);
    EXPECT_EQ(IniExists(), c.ini != nullptr);   // nothing is created at start
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartFromFile,
    ::testing::Values(
        StartCase{"NoFile", nullptr, {false, false, false}, {false, false, false}},
        // The radio pair shows only the jump; both timers run.
        StartCase{"InertiaAndJump", "[Menu]\r\nInertia=1\r\nJump=1\r\n", {false, true, false},
                  {true, true, false}},
        StartCase{"SaverOnly", "[Menu]\r\nSaver=1\r\n", {false, false, true}, {false, false, true}},
        StartCase{"InertiaAndSaver", "[Menu]\r\nInertia=1\r\nJump=0\r\nSaver=1\r\n",
                  {true, false, true}, {true, false, true}},
        StartCase{"NotNumbers", "[Menu]\r\nInertia=yes\r\nJump=true\r\nSaver=\r\n",
                  {false, false, false}, {false, false, false}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, BothInertiaAndJumpFromTheFileRunUntilTheNextClick) {
    StartWithIni("[Menu]\r\nInertia=1\r\nJump=1\r\n");
    sim::MoveCursor(0, 300);
    sim::Run(30);
    EXPECT_EQ(sim::Cursor(), (os::Point{W - 2, 300}));   // jump ran
    sim::Run(20);
    EXPECT_EQ(sim::CursorMoves().size(), 2u);             // and inertia moved too
    ChooseFromMenu("カーソルジャンプ");
    EXPECT_EQ(TimersOn(), (std::vector<bool>{false, false, false}));
}

TEST_F(StartupTest, BothInertiaAndJumpFromTheFileThenInertiaClickKeepsOnlyInertia) {
    StartWithIni("[Menu]\r\nInertia=1\r\nJump=1\r\n");
    ASSERT_EQ(TimersOn(), (std::vector<bool>{true, true, false}));
    ChooseFromMenu("慣性付加");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{true, false, false}));
}

TEST_F(StartupTest, SeedsTheStoredCursorWithNoVelocityAndNoCorner) {
    sim::MoveCursor(321, 654);
    Start();
    EXPECT_EQ((os::Point{Form1->Inertia.PrevX, Form1->Inertia.PrevY}), (os::Point{321, 654}));
    EXPECT_EQ(Form1->Inertia.VelocityX, 0);
    EXPECT_EQ(Form1->Inertia.VelocityY, 0);
    EXPECT_FALSE(Form1->SaverCorner.WasInCorner);
}

TEST_F(StartupTest, FailedCursorReadStopsTheSetUpButTheProgramRuns) {
    WriteIni("[Menu]\r\nInertia=1\r\nSaver=1\r\n");
    sim::FailCursorReads(kOtherError, 1);
    Start();
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(sim::MessageBoxes()[0].text.rfind("システムエラー。コード：1400.\r\n", 0), 0u);
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(Application->ShowMainForm);
    ChooseFromMenu("スクリーンセーバー起動");
    EXPECT_TRUE(Form1->timSSaver->Enabled());
}

TEST_F(StartupTest, TimerThatCannotStartStopsTheSetUpAtThatStep) {
    WriteIni("[Menu]\r\nInertia=1\r\nSaver=1\r\n");
    sim::FailSetTimer(1);
    Start();
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "タイマーを取得できません");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(sim::Timers().empty());
}

TEST_F(StartupTest, TheFormIsNeverShown) {
    StartWithIni("[Menu]\r\nJump=1\r\n");
    Application->Terminate();
    Application->Run();
    for (const sim::WindowInfo& w : sim::Windows()) EXPECT_FALSE(w.everShown) << w.className;
    EXPECT_FALSE(Form1->Visible());
}

// The checks first, then the timers, each from a read of its own.
TEST_F(StartupTest, SixReadsInMenuOrder) {
    std::vector<std::string> reads;
    sim::OnProfileRead([&reads](const std::string& section, const std::string& key) { reads.push_back(section + "." + key); });
    StartWithIni("[Menu]\r\nJump=1\r\n");
    sim::OnProfileRead(nullptr);
    EXPECT_EQ(reads, (std::vector<std::string>{"Menu.Inertia", "Menu.Jump", "Menu.Saver", "Menu.Inertia", "Menu.Jump",
                                               "Menu.Saver"}));
}

TEST_F(StartupTest, ExitCreatesTheFileWithTheThreeKeysInOrder) {
    Start();
    ChooseFromMenu("スクリーンセーバー起動");
    ChooseFromMenu("カーソルジャンプ");
    ChooseFromMenu("終了");
    EXPECT_EQ(ReadIni(), "[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n");
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(StartupTest, ExitSavesTheChecksNotTheTimers) {
    StartWithIni("[Menu]\r\nInertia=1\r\nJump=1\r\n");
    ChooseFromMenu("終了");
    EXPECT_EQ(ReadIni(), "[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=0\r\n");
}

TEST_F(StartupTest, ExitKeepsOtherLinesOfTheFile) {
    StartWithIni("; mine\r\n[Other]\r\nA=b\r\n[Menu]\r\nSaver=1\r\nInertia=1\r\n");
    ChooseFromMenu("慣性付加");
    ChooseFromMenu("終了");
    EXPECT_EQ(ReadIni(), "; mine\r\n[Other]\r\nA=b\r\n[Menu]\r\nSaver=1\r\nInertia=0\r\nJump=0\r\n");
}

TEST_F(StartupTest, FailedWriteAtExitIsReportedAndTheProgramGoesOn) {
    Start();
    ChooseFromMenu("カーソルジャンプ");
    std::filesystem::create_directories(IniHostPath());   // not a file: no write can succeed
    ChooseFromMenu("終了");
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(sim::MessageBoxes()[0].text, std::string(kIniWinPath) + " に書き込めません");
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{false, true, false}));

    std::filesystem::remove(IniHostPath());
    ChooseFromMenu("終了");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(ReadIni(), "[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=0\r\n");
}

// The disk takes the first value and no more: a file limit of just the
// bytes that the first write leaves.
TEST_F(StartupTest, FailedWriteAtExitKeepsTheWritesBeforeIt) {
    Start();
    ChooseFromMenu("カーソルジャンプ");
    const std::string afterFirst = "[Menu]\r\nInertia=0\r\n";
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = afterFirst.size();
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ChooseFromMenu("終了");
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadIni(), afterFirst);
    ASSERT_EQ(ErrorBoxes(), 1);
    EXPECT_EQ(sim::MessageBoxes()[0].text, std::string(kIniWinPath) + " に書き込めません");
    EXPECT_FALSE(Application->Terminated());
    EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false}));
}

}  // namespace
