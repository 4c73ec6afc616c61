// The whole program through its tray icon: the icon at start, the menu a
// right press opens, a choice, and the exit that saves and removes the icon.
#include <string>
#include <vector>

#include "AppFixture.h"
#include "os/sim/sim_profile.h"
#include "os/sim/sim_shell.h"

namespace {

class ProgramTrayTest : public AppTest {
protected:
    static os::Handle TrayWindow() { return Form1->TrayIcon->TaskTrayIcon()->Handle(); }
    // The user does something over the icon at the notification area's place.
    static void OnIcon(os::LParam code) {
        sim::MoveCursor(1013, 757);
        os::PostMessage(TrayWindow(), WM_TRAYNOTIFY, 1, code);
        sim::Flush();
    }
    static void RightClickChoosing(const std::string& caption) {
        RespondChoosing(caption);
        OnIcon(os::WM_RBUTTONDOWN);
        OnIcon(os::WM_RBUTTONUP);
        sim::SetMenuResponder(nullptr);
    }
};

TEST_F(ProgramTrayTest, TheIconIsThereBeforeTheSettingsAreRead) {
    std::vector<std::size_t> iconsAtEachRead;
    sim::OnProfileRead([&](const std::string&, const std::string&) { iconsAtEachRead.push_back(sim::TrayIcons().size()); });
    StartWithIni("[Menu]\r\nJump=1\r\n");
    sim::OnProfileRead(nullptr);
    ASSERT_FALSE(iconsAtEachRead.empty()) << "no setting was read";
    EXPECT_EQ(iconsAtEachRead.front(), 1u);
    const auto icons = sim::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_STREQ(icons[0].szTip, "Pointrix");
    EXPECT_EQ(sim::IconName(icons[0].hIcon), "MAINICON");
    EXPECT_EQ(sim::IconSize(icons[0].hIcon), 16);
    EXPECT_EQ(icons[0].uCallbackMessage, WM_TRAYNOTIFY);
    EXPECT_TRUE(Form1->TrayIcon->CheckSingleDoubleClick());
    EXPECT_EQ(Form1->TrayIcon->RButtonPopupMenu(), Form1->PopupMenu);
    EXPECT_FALSE(sim::Window(Form1->Handle()).everShown);
}

TEST_F(ProgramTrayTest, ARightPressOpensTheMenuAtTheCursorWithItsStates) {
    StartWithIni("[Menu]\r\nInertia=1\r\nSaver=1\r\n");
    OnIcon(os::WM_RBUTTONDOWN);
    const auto menus = sim::Menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].x, 1013);
    EXPECT_EQ(menus[0].y, 757);
    std::vector<std::string> captions;
    std::vector<bool> checked, enabled;
    for (const auto& item : menus[0].items) {
        captions.push_back(item.separator ? "-" : item.text);
        checked.push_back(item.checked);
        enabled.push_back(item.enabled);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Pointrix   v.1.00", "-", "慣性付加", "カーソルジャンプ",
                                                  "スクリーンセーバー起動", "-", "ヘルプ", "終了"}));
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false, true, false, false, false}));
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, true, true, true, true}));
    EXPECT_TRUE(menus[0].items[2].radio);
    EXPECT_TRUE(menus[0].items[3].radio);
}

TEST_F(ProgramTrayTest, OnlyTheRightButtonOpensTheMenuAndItsDoubleClickOpensItAgain) {
    Start();
    for (os::LParam code : {os::WM_LBUTTONDOWN, os::WM_LBUTTONUP, os::WM_LBUTTONDBLCLK, os::WM_LBUTTONUP,
                            os::WM_MBUTTONDOWN, os::WM_MBUTTONUP, os::WM_MBUTTONDBLCLK, os::WM_MBUTTONUP})
        OnIcon(code);
    sim::Run(1000);
    EXPECT_TRUE(sim::Menus().empty());

    // Down, up, double click, up: the layer posts one more button-down.
    for (os::LParam code : {os::WM_RBUTTONDOWN, os::WM_RBUTTONUP, os::WM_RBUTTONDBLCLK, os::WM_RBUTTONUP}) OnIcon(code);
    sim::Run(1000);
    EXPECT_EQ(sim::Menus().size(), 2u);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(ProgramTrayTest, AChoiceStartsItsEffect) {
    Start();
    RightClickChoosing("カーソルジャンプ");
    EXPECT_TRUE(Form1->pmiJump->Checked());
    sim::MoveCursor(0, 300);
    sim::Run(30);
    EXPECT_EQ(sim::Cursor(), (os::Point{W - 2, 300}));
}

TEST_F(ProgramTrayTest, ExitSavesTheChoicesAndTheIconGoesWithTheForm) {
    Start();
    RightClickChoosing("スクリーンセーバー起動");
    RightClickChoosing("終了");
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(ReadIni(), "[Menu]\r\nInertia=0\r\nJump=0\r\nSaver=1\r\n");
    EXPECT_EQ(sim::TrayIcons().size(), 1u);   // until the loop has ended
    delete Form1;
    Form1 = nullptr;
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::LiveThreads(), 0);
}

TEST_F(ProgramTrayTest, TheIconComesBackAfterTheTaskbarRestarts) {
    Start();
    sim::RestartTaskbar();
    sim::Flush();
    ASSERT_EQ(sim::TrayIcons().size(), 1u);
    EXPECT_STREQ(sim::TrayIcons()[0].szTip, "Pointrix");
}

}  // namespace
