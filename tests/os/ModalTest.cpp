// Message boxes and popup menus: responders run inside a real nested loop.
#include "Probe.h"

namespace {

// Runs scripted answers inside modal calls and checks what happens to timers, posted messages and
// return values meanwhile. A responder installed through sim:: is called from within
// os::MessageBox or os::TrackPopupMenuEx; it may advance the virtual clock or open another box
// before it returns the answer. The probe window logs what arrives in between, and the simulator's
// own records of the calls are read afterwards.
TEST_F(OsTest, TimersTickWhileABoxIsOpenAndBoxesKnowTheirDepth) {
    os::SetTimer(wnd, 1, 100, nullptr);
    std::vector<int> openInside;
    sim::SetMessageBoxResponder([&](const sim::MessageBoxCall& call) {
        openInside.push_back(sim::OpenMessageBoxes());
        if (call.depth == 0) {
            sim::Run(250);   // the user reads for a while
            os::MessageBox(wnd, "inner", "Pointrix", os::MB_OK);
        }
        // Depth 0 is the outer box and gets 7, an answer distinct from the inner box's IDOK, so
        // the two results cannot be confused.
        return call.depth == 0 ? 7 : os::IDOK;
    });
    EXPECT_EQ(os::MessageBox(wnd, "Ошибка ✓ エラー", "Pointrix", os::MB_ICONSTOP), 7);
    EXPECT_EQ(sim::OpenMessageBoxes(), 0);
    EXPECT_EQ(openInside, (std::vector<int>{1, 2}));
    const auto boxes = sim::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Ошибка ✓ エラー");
    EXPECT_EQ(boxes[0].flags, os::MB_ICONSTOP);
    EXPECT_EQ(boxes[1].depth, 1);
    // The 250 ms inside the outer responder cover the ticks due at 100 and 200, but not the one at
    // 300.
    EXPECT_EQ(gArrivals, (std::vector<Arrival>{{100, os::WM_TIMER, 1}, {200, os::WM_TIMER, 1}}));

    sim::SetMessageBoxResponder(nullptr);
    EXPECT_EQ(os::MessageBox(0, "x", "y", os::MB_OK), os::IDOK);
}

TEST_F(OsTest, TheMenuResponderSeesTheItemsAndChooses) {
    const os::Handle menu = os::CreatePopupMenu();
    os::AppendMenuItem(menu, {10, "設定", false, true, true, true});
    os::AppendMenuItem(menu, {0, "", true});
    os::AppendMenuItem(menu, {11, "Off", false, false});
    os::AppendMenuItem(menu, {12, "Exit"});
    os::SetForegroundWindow(wnd);
    // The responder captures this by reference, so each case below changes the answer without
    // installing a new one.
    std::uint32_t choice = 12;
    sim::SetMenuResponder([&](const sim::MenuCall& call) {
        EXPECT_EQ(call.items.size(), 4u);
        sim::Run(30);
        return choice;
    });

    struct Case {
        std::uint32_t flags, choice, returned;
        bool posted;
    };
    const Case cases[] = {
        {os::TPM_RETURNCMD, 12, 12, false},
        {os::TPM_RETURNCMD, 11, 0, false},   // disabled: the click does nothing
        {os::TPM_RIGHTBUTTON, 12, 1, true},
        {os::TPM_RIGHTBUTTON, 0, 0, false},
    };
    for (const Case& c : cases) {
        gArrivals.clear();
        choice = c.choice;
        EXPECT_EQ(os::TrackPopupMenuEx(menu, c.flags, 900, 740, wnd), c.returned) << c.choice;
        sim::Flush();
        // The log was cleared for this case, so its last entry comes from this menu call and not
        // an earlier one.
        const bool posted = !gArrivals.empty() && gArrivals.back().msg == os::WM_COMMAND &&
                            gArrivals.back().wParam == c.choice;
        EXPECT_EQ(posted, c.posted) << c.choice;
    }
    const auto calls = sim::Menus();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].ownerWasForeground);
    EXPECT_EQ(calls[0].x, 900);
    EXPECT_EQ(calls[0].items[0].text, "設定");
    EXPECT_TRUE(calls[0].items[0].radio && calls[0].items[0].checked);
    EXPECT_TRUE(calls[0].items[1].separator);
    // Four menus, each held open for 30 ms by the responder.
    EXPECT_EQ(sim::Now(), 120u);

    EXPECT_TRUE(os::DestroyMenu(menu));
    EXPECT_FALSE(os::AppendMenuItem(menu, {13, "late"}));
    EXPECT_EQ(os::TrackPopupMenuEx(menu, os::TPM_RETURNCMD, 0, 0, wnd), 0u);
}

}  // namespace
