// Menu items, radio groups and the tray popup recipe.
#include <string>
#include <utility>
#include <vector>

#include "runtime/Menus.h"
#include "support/SimFixture.h"

namespace {

using MenuTest = SimTest;

// One row of the table: the writes are made in order on four fresh items, and expected holds the
// final Checked of items 0 to 3.
struct RadioCase {
    const char* what;
    // Each write acts on the state the earlier ones left; false clears the item.
    std::vector<std::pair<int, bool>> writes;   // item index, Checked
    std::vector<bool> expected;
};

TEST_F(MenuTest, RadioItemsUncheckTheirGroup) {
    // 0, 1: radio, group 0; 2: radio, group 1; 3: plain, group 0.
    const RadioCase cases[] = {
        {"check one", {{0, true}}, {true, false, false, false}},
        {"the other of the group", {{0, true}, {1, true}}, {false, true, false, false}},
        {"another group stays", {{2, true}, {0, true}}, {true, false, true, false}},
        {"plain items stay", {{3, true}, {1, true}}, {false, true, false, true}},
        {"a plain item unchecks nobody", {{0, true}, {3, true}}, {true, false, false, true}},
        {"clearing touches only itself", {{0, true}, {2, true}, {0, false}}, {false, false, true, false}},
        {"both cleared", {{0, true}, {0, false}, {1, false}}, {false, false, false, false}},
    };
    for (const RadioCase& c : cases) {
        // A new form and menu for each row, so no check mark carries over. The form owns the items
        // and, declared first, is destroyed after the menu.
        TComponent form(nullptr);
        TPopupMenu menu(&form);
        std::vector<TMenuItem*> items;
        for (int i = 0; i < 4; ++i) {
            auto* item = new TMenuItem(&form);
            item->RadioItem = i < 3;
            item->GroupIndex = i == 2 ? 1 : 0;
            menu.Items()->Add(item);
            items.push_back(item);
        }
        // In "the other of the group" the first write checks 0 and the second checks 1, which
        // clears 0 and gives false, true, false, false. The marks are read only after the last
        // write, so a side effect on any item shows up.
        for (const auto& [index, value] : c.writes) items[static_cast<std::size_t>(index)]->SetChecked(value);
        std::vector<bool> checks;
        for (TMenuItem* item : items) checks.push_back(item->Checked());
        EXPECT_EQ(checks, c.expected) << c.what;
    }
}

class PopupTest : public SimTest {
protected:
    // Builds the five items the tests refer to by position: 0 title (disabled), 1 separator, 2
    // radio, 3 check, 4 exit. The form owns the menu and the items, so the raw pointers are not
    // deleted in TearDown.
    void SetUp() override {
        SimTest::SetUp();
        menu = new TPopupMenu(&form);
        menu->AutoHotkeys = maManual;
        title = Item("Pointrix   v.1.00");
        title->Enabled = false;
        // A caption of "-" makes the item a separator.
        Item("-");
        radio = Item("慣性付加");
        radio->RadioItem = true;
        radio->SetChecked(true);
        check = Item("スクリーンセーバー起動");
        exit = Item("終了");
    }
    void TearDown() override {
        // The responder belongs to the simulator and not to this fixture, so it is taken out
        // before the next test can inherit it.
        sim::SetMenuResponder(nullptr);
        SimTest::TearDown();
    }
    TMenuItem* Item(const char* caption) {
        auto* item = new TMenuItem(&form);
        item->Caption = caption;
        menu->Items()->Add(item);
        return item;
    }
    // Sets the answer the simulated menu gives to the next popups: the item's command, or 0 when
    // the user dismisses the menu. The id is copied into the lambda, so the responder does not
    // touch the item later.
    static void Choose(const TMenuItem* item) {
        const std::uint32_t id = item ? item->Command() : 0;
        sim::SetMenuResponder([id](const sim::MenuCall&) { return id; });
    }

    TComponent form{nullptr};
    TPopupMenu* menu = nullptr;
    TMenuItem *title = nullptr, *radio = nullptr, *check = nullptr, *exit = nullptr;
};

TEST_F(PopupTest, ShowsTheItemsAsTheyAreOwnedByTheForegroundListWindow) {
    Choose(nullptr);
    menu->Popup(500, 700);
    ASSERT_EQ(sim::Menus().size(), 1u);
    // A copy kept by the test, so that call refers to storage that lasts until the end.
    const std::vector<sim::MenuCall> menus = sim::Menus();
    const sim::MenuCall& call = menus[0];
    EXPECT_EQ(call.x, 500);
    EXPECT_EQ(call.y, 700);
    // With this flag the system returns the chosen id from the tracking call instead of sending a
    // command message, so Popup itself has to pass the choice on.
    EXPECT_NE(call.flags & os::TPM_RETURNCMD, 0u);
    EXPECT_EQ(call.owner, PopupListWindow());
    EXPECT_TRUE(call.ownerWasForeground);
    ASSERT_EQ(call.items.size(), 5u);
    EXPECT_EQ(call.items[0].text, "Pointrix   v.1.00");
    EXPECT_FALSE(call.items[0].enabled);
    EXPECT_TRUE(call.items[1].separator);
    EXPECT_EQ(call.items[2].text, "慣性付加");
    EXPECT_TRUE(call.items[2].checked && call.items[2].radio);
    EXPECT_FALSE(call.items[3].checked || call.items[3].radio);
    EXPECT_EQ(call.items[4].id, exit->Command());
    // Every item has its own command.
    for (std::size_t i = 0; i < call.items.size(); ++i)
        for (std::size_t j = i + 1; j < call.items.size(); ++j) EXPECT_NE(call.items[i].id, call.items[j].id);
}

TEST_F(PopupTest, TheChosenItemRunsFromTheLoopAfterPopupReturns) {
    bool returned = false;
    int clicks = 0;
    // returned is set only after Popup has come back, so a click made from inside Popup fails the
    // check here.
    exit->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, exit);
        EXPECT_TRUE(returned);
        ++clicks;
    };
    Choose(exit);
    menu->Popup(1, 2);
    returned = true;
    EXPECT_EQ(clicks, 0);
    // The click was left waiting by Popup; running the loop delivers it, once.
    sim::Flush();
    EXPECT_EQ(clicks, 1);
}

TEST_F(PopupTest, DisabledItemsAndDismissalRunNothing) {
    int clicks = 0;
    title->OnClick = [&](TObject*) { ++clicks; };
    exit->OnClick = [&](TObject*) { ++clicks; };
    // The responder answers with the disabled item's id all the same, so it is up to the menu code
    // to refuse the click.
    Choose(title);
    menu->Popup(1, 2);
    Choose(nullptr);
    menu->Popup(1, 2);
    sim::Flush();
    EXPECT_EQ(clicks, 0);
}

TEST_F(PopupTest, AFailingClickGoesToTheDefaultReport) {
    exit->OnClick = [](TObject*) { throw Exception("書き込めません"); };
    Choose(exit);
    menu->Popup(1, 2);
    // The exception must stop at the message loop and end as one box with its text.
    EXPECT_NO_THROW(sim::Flush());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "書き込めません");
}

TEST_F(PopupTest, AFreedItemLeavesTheMenu) {
    // Deleting the item is enough to take it out of the menu: four of the five remain and nothing
    // is removed by hand.
    delete check;
    check = nullptr;
    Choose(nullptr);
    menu->Popup(1, 2);
    ASSERT_EQ(sim::Menus().size(), 1u);
    EXPECT_EQ(sim::Menus()[0].items.size(), 4u);
}

}  // namespace
