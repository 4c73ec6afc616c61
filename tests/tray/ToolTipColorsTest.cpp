// The taskbar tooltip: the search for it and its colours.
#include "TrayFixture.h"

namespace {

// Shared by the simulated taskbar window and its tooltips: the search has to match the two by
// process, since the class name alone fits other programs' tooltips too.
constexpr std::uint32_t kTaskbarProcess = 0x4D2;

// A sent colour travels in wParam, so two messages are equal here when id and wParam agree; lParam
// is not kept. The stream operator makes a failed comparison readable.
struct Tip {
    std::uint32_t msg;
    os::WParam wParam;
    friend bool operator==(const Tip&, const Tip&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Tip& t) { return os << "{" << t.msg << ", " << t.wParam << "}"; }
};

// The tooltip messages the window received (not the broadcasts every
// top-level window gets).
std::vector<Tip> TipMessages(os::Handle tip) {
    std::vector<Tip> out;
    // The range keeps whatever lies between the two ids, so an unexpected tooltip message there
    // makes an exact list comparison fail instead of going unnoticed.
    for (const auto& m : sim::ForeignMessages())
        if (m.hwnd == tip && m.msg >= os::TTM_SETTIPBKCOLOR && m.msg <= os::TTM_POP) out.push_back({m.msg, m.wParam});
    return out;
}

const Tip Pop{os::TTM_POP, 0};
Tip Bk(std::uint32_t c) { return {os::TTM_SETTIPBKCOLOR, c}; }
Tip Text(std::uint32_t c) { return {os::TTM_SETTIPTEXTCOLOR, c}; }

struct SearchCase {
    const char* name;
    std::vector<std::pair<const char*, std::pair<std::uint32_t, std::uint32_t>>> windows;   // class, (process, style)
    int expected;             // index into windows, -1: none
};

constexpr std::uint32_t P = kTaskbarProcess, Other = 77, NoPrefix = os::TTS_NOPREFIX;

// In the first row index 1 is a tooltip of process 77, index 2 the first one of the taskbar's
// process, and index 3 a later equal, hence 2. In the second row index 0 has the right process but
// carries TTS_NOPREFIX, so the search goes on to index 2. That tooltip comes before the taskbar in
// the list, which shows that the taskbar may stand anywhere.
const SearchCase kSearchCases[] = {
    {"FirstOfTheTaskbarsProcess", {{"Shell_TrayWnd", {P, 0}}, {"tooltips_class32", {Other, 0}}, {"tooltips_class32", {P, 0}}, {"tooltips_class32", {P, 0}}}, 2},
    {"NoPrefixPassedOver", {{"tooltips_class32", {P, NoPrefix}}, {"Shell_TrayWnd", {P, 0}}, {"tooltips_class32", {P, 1}}}, 2},
    {"OnlyNoPrefix", {{"Shell_TrayWnd", {P, 0}}, {"tooltips_class32", {P, NoPrefix | 1}}}, -1},
    {"NoTaskbar", {{"tooltips_class32", {P, 0}}}, -1},
    {"OtherProcessOnly", {{"Shell_TrayWnd", {P, 0}}, {"tooltips_class32", {Other, 0}}}, -1},
};

class ToolTipSearchTest : public SimTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ToolTipSearchTest, FindsInWindowOrder) {
    std::vector<os::Handle> made;
    // The table holds (process, style) but AddForeignWindow takes the style first, so second is
    // passed before first.
    for (const auto& [cls, ps] : GetParam().windows) made.push_back(sim::AddForeignWindow(cls, ps.second, ps.first));
    // An expected index of -1 becomes handle 0, the result for "no tooltip".
    const os::Handle expected = GetParam().expected < 0 ? 0 : made[static_cast<std::size_t>(GetParam().expected)];
    EXPECT_EQ(TCustomToolTipStyle::FindTrayToolTip(), expected);
    TToolTipStyle style;
    EXPECT_EQ(style.ToolTipWindow(), expected);
}

INSTANTIATE_TEST_SUITE_P(Tray, ToolTipSearchTest, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The taskbar, its tooltip and the system colours are in place before a test makes its icon.
// MakeIcon is left to the tests, so each can choose when the component first meets them.
class ColorsTest : public TrayTest {
protected:
    void SetUp() override {
        TrayTest::SetUp();
        sim::AddForeignWindow("Shell_TrayWnd", 0, kTaskbarProcess);
        tip = sim::AddForeignWindow("tooltips_class32", 0, kTaskbarProcess);
        // Both values differ from the colours the tests apply, so a restored colour cannot be
        // mistaken for a custom one.
        sim::SetSysColor(os::COLOR_INFOBK, 0xE1FFFF);
        sim::SetSysColor(os::COLOR_INFOTEXT, 0x000001);
    }
    void EnterAndLeave() {
        MoveOver(100, 700);
        sim::MoveCursor(300, 300);
        // Leaving sends no message of its own; time has to pass before the exit is noticed.
        sim::Run(100);
    }
    os::Handle tip = 0;
};

TEST_F(ColorsTest, UseDefaultLeavesTheTooltipAloneUntilTheEnd) {
    MakeIcon();
    ASSERT_EQ(icon->ToolTipStyle()->ToolTipWindow(), tip);
    EnterAndLeave();
    EXPECT_TRUE(TipMessages(tip).empty());
    icon.reset();
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Pop, Bk(0xE1FFFF), Text(1)}));
}

TEST_F(ColorsTest, CustomColoursAtEntrySystemColoursAtExit) {
    MakeIcon();
    icon->ToolTipStyle()->SetUseDefault(false);
    MoveOver(100, 700);
    // sent as stored: clWindowText is not turned into RGB
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Bk(0), Text(0x80000008u)}));
    // the tooltip has its colours before the component hears of the entry
    EXPECT_EQ(Take().front(), Tray(TN_MOUSEENTER, 0));
    // Cleared so that the next lists hold just what follows the entry.
    sim::ClearForeignMessages();
    icon->ToolTipStyle()->SetBackGroundColor(0x123456);     // shows only at the next entry
    EXPECT_TRUE(TipMessages(tip).empty());
    sim::MoveCursor(300, 300);
    sim::Run(100);
    // The tooltip is popped first and then gets its system colours, background before text.
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Pop, Bk(0xE1FFFF), Text(1)}));
    sim::ClearForeignMessages();
    MoveOver(100, 700);
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Bk(0x123456), Text(0x80000008u)}));
}

TEST_F(ColorsTest, UseDefaultIsReadAtEachEntryAndExit) {
    MakeIcon();
    MoveOver(100, 700);
    icon->ToolTipStyle()->SetUseDefault(false);
    sim::MoveCursor(300, 300);
    sim::Run(100);
    // restored although nothing was applied
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Pop, Bk(0xE1FFFF), Text(1)}));
}

TEST_F(ColorsTest, UseDefaultSetInsideKeepsTheCustomColoursUntilTheEnd) {
    MakeIcon();
    icon->ToolTipStyle()->SetUseDefault(false);
    MoveOver(100, 700);
    icon->ToolTipStyle()->SetUseDefault(true);
    sim::MoveCursor(300, 300);
    sim::Run(100);
    // Shows that the exit was really handled. Without this check the unchanged list below could
    // also mean that it had not been noticed yet.
    EXPECT_FALSE(icon->ToolTipStyle()->InState(tmsMouseInside));
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Bk(0), Text(0x80000008u)}));
    icon.reset();
    EXPECT_EQ(TipMessages(tip), (std::vector<Tip>{Bk(0), Text(0x80000008u), Pop, Bk(0xE1FFFF), Text(1)}));
}

// The taskbar is another process: it may hang, or restart with new windows.
TEST_F(ColorsTest, AHungTaskbarNeitherHangsTheProgramNorGetsMoreThanOneTry) {
    MakeIcon();
    icon->ToolTipStyle()->SetUseDefault(false);
    sim::SetWindowHung(tip, true);
    MoveOver(100, 700);
    sim::MoveCursor(300, 300);
    sim::Run(100);
    icon.reset();   // the exit restores the colours
    EXPECT_TRUE(sim::BlockedSends().empty());
    // One send that gives up at entry, one at the exit check, one at the end.
    EXPECT_EQ(sim::TimedOutSends().size(), 3u);
}

TEST_F(ColorsTest, ATooltipGoneWithTheTaskbarIsFoundAgain) {
    MakeIcon();
    icon->ToolTipStyle()->SetUseDefault(false);
    os::DestroyWindow(tip);
    // A window that has nothing to do with the taskbar, created after the old tooltip went; it
    // must not receive the colours.
    const os::Handle other = sim::AddForeignWindow("Edit", 0, 77);
    const os::Handle newTip = sim::AddForeignWindow("tooltips_class32", 0, kTaskbarProcess);
    MoveOver(100, 700);
    EXPECT_EQ(TipMessages(newTip), (std::vector<Tip>{Bk(0), Text(0x80000008u)}));
    EXPECT_TRUE(TipMessages(other).empty());
    EXPECT_EQ(icon->ToolTipStyle()->ToolTipWindow(), newTip);
}

TEST_F(ColorsTest, AWindowOfAnotherProcessIsNeverTakenForTheTooltip) {
    MakeIcon();
    // The taskbar restarts in another process: the old tooltip, still there,
    // is no longer the taskbar's.
    for (const auto& w : sim::Windows())
        if (w.className == "Shell_TrayWnd") os::DestroyWindow(w.hwnd);
    sim::AddForeignWindow("Shell_TrayWnd", 0, 900);
    const os::Handle newTip = sim::AddForeignWindow("tooltips_class32", 0, 900);
    icon.reset();
    EXPECT_TRUE(TipMessages(tip).empty());
    // UseDefault is still true here, so this is the restore at destruction. The tooltip is looked
    // up again for it, by the new taskbar's process 900.
    EXPECT_EQ(TipMessages(newTip), (std::vector<Tip>{Pop, Bk(0xE1FFFF), Text(1)}));
}

TEST_F(SimTest, ColourIndexes) {
    TToolTipStyle style;
    EXPECT_EQ(style.BackGroundColor(), clBlack);
    EXPECT_EQ(style.TextColor(), clWindowText);
    EXPECT_TRUE(style.UseDefault());
    // Index 2 is the text colour, 3 is no colour: storing to it is dropped without an error and
    // reading it gives 0.
    style.SetColor(3, 0x55);
    EXPECT_EQ(style.GetColor(3), 0);
    EXPECT_EQ(style.GetColor(0), 0);
    style.SetTextColor(0x0000FF);
    EXPECT_EQ(style.GetColor(2), 0x0000FF);
}

TEST_F(SimTest, AssignCopiesUseDefaultAndBackgroundOnly) {
    // The source gets a non-default value in all four properties, so a property that is copied and
    // one that is left alone both show in the target.
    TToolTipStyle from, to;
    from.SetUseDefault(false);
    from.SetBackGroundColor(0x00FF00);
    from.SetTextColor(0x0000FF);
    from.SetCheckSingleDoubleClick(false);
    to.Assign(&from);
    EXPECT_FALSE(to.UseDefault());
    EXPECT_EQ(to.BackGroundColor(), 0x00FF00);
    EXPECT_EQ(to.TextColor(), clWindowText);
    EXPECT_TRUE(to.CheckSingleDoubleClick());
}

TEST_F(SimTest, AssignFromAnotherClassOrNoneFails) {
    TToolTipStyle to;
    TFont font;
    EXPECT_THROW(to.Assign(&font), EConvertError);
    // A null source is an error like a wrong class; it does not reset the target.
    EXPECT_THROW(to.Assign(nullptr), EConvertError);
}

}  // namespace
