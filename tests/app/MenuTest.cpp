// The tray menu: its items and the five commands.
#include <vector>

#include "AppFixture.h"

namespace {

class MenuTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Start();
    }
};

TEST_F(MenuTest, ShowsTheEightItemsWithoutAccessKeys) {
    EXPECT_EQ(Form1->PopupMenu->AutoHotkeys, maManual);
    Form1->pmiJump->SetChecked(true);
    Form1->pmiSaver->SetChecked(true);
    std::vector<os::MenuItemInfo> shown;
    sim::SetMenuResponder([&](const sim::MenuCall& call) -> std::uint32_t {
        shown = call.items;
        return 0;
    });
    Form1->PopupMenu->Popup(10, 20);
    sim::Flush();

    struct Row { const char* text; bool separator, enabled, checked, radio; };
    const Row rows[] = {
        {"Pointrix   v.1.00", false, false, false, false},
        {"", true, true, false, false},
        {"慣性付加", false, true, false, true},
        {"カーソルジャンプ", false, true, true, true},
        {"スクリーンセーバー起動", false, true, true, false},
        {"", true, true, false, false},
        {"ヘルプ", false, true, false, false},
        {"終了", false, true, false, false},
    };
    ASSERT_EQ(shown.size(), std::size(rows));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].separator, rows[i].separator);
        if (!rows[i].separator) {
            EXPECT_EQ(shown[i].text, rows[i].text);
        }
        EXPECT_EQ(shown[i].enabled, rows[i].enabled);
        EXPECT_EQ(shown[i].checked, rows[i].checked);
        EXPECT_EQ(shown[i].radio, rows[i].radio);
    }
    EXPECT_EQ(Form1->pmiInertia->Hint, "マウスカーソルの動きに慣性をつけます");
    EXPECT_EQ(Form1->pmiJump->Hint, "画面の端に来たカーソルを反対の端に移動させます");
    EXPECT_EQ(Form1->pmiSaver->Hint, "カーソルがウィンドウの左下に静止した時スクリーンセーバを起動します");
    EXPECT_EQ(Form1->Help->Hint, "");
}

TEST_F(MenuTest, InertiaAndJumpExcludeEachOtherAndTheTimersFollow) {
    struct Row { bool i, j; const char* clicked; bool iAfter, jAfter; };
    const Row rows[] = {
        {false, false, "慣性付加", true, false},
        {true, false, "慣性付加", false, false},
        {false, true, "慣性付加", true, false},
        {false, false, "カーソルジャンプ", false, true},
        {true, false, "カーソルジャンプ", false, true},
        {false, true, "カーソルジャンプ", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.i << row.j << " " << row.clicked);
        Form1->pmiInertia->SetChecked(row.i);
        Form1->pmiJump->SetChecked(row.j);
        Form1->timInertia->SetEnabled(row.i);
        Form1->timJump->SetEnabled(row.j);
        ChooseFromMenu(row.clicked);
        EXPECT_EQ(Checks(), (std::vector<bool>{row.iAfter, row.jAfter, false}));
        EXPECT_EQ(TimersOn(), (std::vector<bool>{row.iAfter, row.jAfter, false}));
    }
}

TEST_F(MenuTest, SaverTogglesOnItsOwn) {
    for (const char* radio : {"慣性付加", "カーソルジャンプ"}) {
        ChooseFromMenu(radio);
        const bool i = Form1->pmiInertia->Checked(), j = Form1->pmiJump->Checked();
        ChooseFromMenu("スクリーンセーバー起動");
        EXPECT_EQ(Checks(), (std::vector<bool>{i, j, true}));
        EXPECT_EQ(TimersOn(), (std::vector<bool>{i, j, true}));
        ChooseFromMenu("スクリーンセーバー起動");
        EXPECT_EQ(Checks(), (std::vector<bool>{i, j, false}));
        EXPECT_EQ(TimersOn(), (std::vector<bool>{i, j, false}));
    }
}

TEST_F(MenuTest, InertiaClickStoresTheCursorEachTimeAndKeepsTheVelocity) {
    Form1->Inertia.VelocityX = 33;
    Form1->Inertia.VelocityY = -4;
    for (os::Point at : {os::Point{123, 456}, os::Point{700, 20}}) {
        sim::MoveCursor(at.x, at.y);
        ChooseFromMenu("慣性付加");
        EXPECT_EQ((os::Point{Form1->Inertia.PrevX, Form1->Inertia.PrevY}), at);
        EXPECT_EQ(Form1->Inertia.VelocityX, 33);
        EXPECT_EQ(Form1->Inertia.VelocityY, -4);
    }
    EXPECT_FALSE(Form1->pmiInertia->Checked());
}

TEST_F(MenuTest, JumpClickLeavesTheStoredCursorAlone) {
    Form1->Inertia.PrevX = 1;
    Form1->Inertia.PrevY = 2;
    sim::MoveCursor(300, 300);
    ChooseFromMenu("カーソルジャンプ");
    EXPECT_EQ((os::Point{Form1->Inertia.PrevX, Form1->Inertia.PrevY}), (os::Point{1, 2}));
}

TEST_F(MenuTest, InertiaClickWithAFailedReadChangesNothing) {
    Form1->pmiJump->Click();
    Form1->Inertia.PrevX = 1;
    Form1->Inertia.PrevY = 2;
    sim::MoveCursor(300, 300);
    for (int failingRead : {1, 2}) {
        int reads = 0;
        sim::OnCursorRead([&](int) {
            if (++reads == failingRead) sim::FailCursorReads(kOtherError, 1);
        });
        ChooseFromMenu("慣性付加");
        sim::OnCursorRead(nullptr);
        EXPECT_EQ(ErrorBoxes(), failingRead);
        EXPECT_EQ((os::Point{Form1->Inertia.PrevX, Form1->Inertia.PrevY}), (os::Point{1, 2}));
        EXPECT_EQ(Checks(), (std::vector<bool>{false, true, false}));
        EXPECT_EQ(TimersOn(), (std::vector<bool>{false, true, false}));
    }
}

TEST_F(MenuTest, TitleAndSeparatorsDoNothing) {
    for (TMenuItem* item : {Form1->Pointrix, Form1->N1, Form1->N2}) item->Click();
    EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(sim::MessageBoxes().empty());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(MenuTest, HelpShowsTheSixLinesWhileTheEffectsGoOn) {
    ChooseFromMenu("カーソルジャンプ");
    sim::MoveCursor(0, 300);
    os::Point cursorWhileOpen;
    sim::SetMessageBoxResponder([&](const sim::MessageBoxCall&) {
        sim::Run(100);
        cursorWhileOpen = sim::Cursor();
        return os::IDOK;
    });
    ChooseFromMenu("ヘルプ");

    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.text,
              "-----項目説明-----\r\n"
              "慣性付加…カーソルの動きに慣性をつけます\r\n"
              "カーソルジャンプ…画面の端に来たカーソルを反対の端に移動させます\r\n"
              "スクリーンセーバー起動…カーソルがウィンドウの左下に静止した時スクリーンセーバを起動します\r\n"
              "\r\n"
              "※慣性付加とカーソルジャンプは同時には設定できません");
    EXPECT_EQ(box.caption, "Pointrixヘルプ");
    EXPECT_EQ(box.flags, os::MB_ICONINFORMATION);
    EXPECT_EQ(box.owner, Application->Handle());
    EXPECT_EQ(cursorWhileOpen, (os::Point{W - 2, 300}));
}

}  // namespace
