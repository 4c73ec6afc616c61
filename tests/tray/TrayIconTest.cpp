// The tray icon component: its defaults, when the icon is present, which
// image it shows, the resource-icon rules, and its life.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TrayIconFixture.h"

namespace {

// Visible starts true although no icon is present, because a component made in code gets no Loaded
// and so nothing has acted on the value yet. MakeShown relies on this: it writes false and then
// true, as writing true over true does nothing.
TEST_F(TrayIconTest, NewComponentStartsWithItsInitialValuesAndShowsNothing) {
    TTrayIcon& t = Make();
    EXPECT_TRUE(t.Visible());
    EXPECT_TRUE(t.AutoPopup());
    EXPECT_FALSE(t.Minimized());
    EXPECT_FALSE(t.HideOnTaskBar());
    EXPECT_EQ(t.ResourceIconID(), -1);
    EXPECT_EQ(t.Interval(), 0u);
    EXPECT_TRUE(t.CheckSingleDoubleClick());
    EXPECT_FALSE(t.DoForegroundWindow());
    EXPECT_EQ(t.BalloonHelpTimeOut(), 0);
    EXPECT_EQ(t.BalloonHelpIcon(), bitNone);
    EXPECT_EQ(t.TipHelp(), "TipHelp");
    EXPECT_TRUE(t.Icon()->Empty());
    EXPECT_EQ(t.LButtonPopupMenu(), nullptr);
    EXPECT_EQ(t.RButtonPopupMenu(), nullptr);
    // Compared with the inner icon object rather than a fixed value, so the check holds whatever
    // style that object starts with.
    EXPECT_EQ(t.ToolTipStyle(), t.TaskTrayIcon()->ToolTipStyle());
    EXPECT_EQ(t.Animation(), nullptr);
    EXPECT_TRUE(sim::NotifyCalls().empty());
}

TEST_F(TrayIconTest, LoadedFormShowsTheApplicationsSmallIconWithItsTip) {
    // Set before the form exists, so the very first add has to pick the size for this DPI: 16 *
    // 144 / 96 = 24.
    sim::SetDpi(144);
    TTrayForm& form = MakeForm([](TTrayForm& f) {
        f.Tray->SetTipHelp("Pointrix");
        // With -1 no entry of the resource list is selected, which leaves the application's icon
        // as the image to show.
        f.Tray->SetResourceIconID(-1);
        // Nothing reaches the shell while the form loads.
        EXPECT_TRUE(sim::NotifyCalls().empty());
    });
    ASSERT_EQ(sim::TrayIcons().size(), 1u);
    EXPECT_EQ(Shown(), "MAINICON");
    // The small-icon size at 144 DPI, not the 32 px image squeezed.
    EXPECT_EQ(sim::IconSize(sim::TrayIcons()[0].hIcon), 24);
    EXPECT_EQ(ShownTip(), "Pointrix");
    EXPECT_EQ(sim::TrayIcons()[0].hWnd, form.Tray->TaskTrayIcon()->Handle());
}

TEST_F(TrayIconTest, AfterADpiChangeTheIconIsAddedAgainAtTheNewSize) {
    MakeForm();
    ASSERT_EQ(sim::IconSize(sim::TrayIcons().at(0).hIcon), 16);
    // Drops the add made while the form loaded, so the count below covers the DPI change alone.
    sim::ClearNotifyCalls();
    sim::ChangeDpi(192);
    sim::Flush();
    const auto calls = sim::NotifyCalls();
    // The new size arrives as a delete followed by an add, not as a modify. At 192 DPI the small
    // icon is 16 * 192 / 96 = 32 pixels.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].action, os::NIM_DELETE);
    EXPECT_EQ(calls[1].action, os::NIM_ADD);
    EXPECT_EQ(sim::IconSize(calls[1].data.hIcon), 32);
    EXPECT_EQ(Shown(), "MAINICON");
}

// The shell refuses the delete that comes before the re-add: the icon is
// still there, and the component must go on owning it.
TEST_F(TrayIconTest, ADpiChangeWhoseDeleteIsRefusedKeepsTheIcon) {
    MakeForm();
    // Armed only after the form has loaded; earlier, the single refusal would be spent on the
    // first add and the form would not load at all.
    sim::FailNotifyIcon(os::E_FAIL_, 1);
    sim::ChangeDpi(144);
    sim::Flush();
    EXPECT_TRUE(sim::MessageBoxes().empty());
    ASSERT_EQ(sim::TrayIcons().size(), 1u);
    // The new image got through although the delete failed: 16 * 144 / 96 = 24.
    EXPECT_EQ(sim::IconSize(sim::TrayIcons()[0].hIcon), 24);
    // The form is the last component Application received, and its constructor creates Tray before
    // Menu, so the tray icon is component 0. The assert stops the test if that order ever changes.
    auto* t = dynamic_cast<TTrayIcon*>(Application->Components(Application->ComponentCount() - 1)->Components(0));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->TaskTrayIcon()->Added());
    // A later write has to reach the icon that stayed. This would fail if the component had taken
    // the refused delete for a done one and forgotten its icon.
    t->SetTipHelp("after");
    EXPECT_EQ(ShownTip(), "after");
}

TEST_F(TrayIconTest, AnApplicationIconSetInCodeIsShownAsItIs) {
    const os::Handle own = os::LoadIcon(os::ModuleInstance(), "MAINICON");
    Application->Icon()->SetHandle(own);
    MakeShown();
    // The handle itself is compared, because an icon loaded again from the same resource would
    // also be called MAINICON and a name check could not tell the two apart.
    EXPECT_EQ(sim::TrayIcons().at(0).hIcon, own);
}

// ---- when the icon is present ---------------------------------------------------

struct VisibilityCase {
    const char* name;
    bool minimized;
    bool appMinimized;
    // Written in order after Minimized is set. An empty list leaves Visible true, as MakeShown
    // left it.
    std::vector<bool> visibleWrites;
    // Expected both of the notification area and of ShouldShowIcon, so the component's own answer
    // cannot drift from what is really there.
    bool shown;
};

class Visibility : public TrayIconTest, public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(Visibility, FollowsVisibleMinimizedAndTheApplication) {
    const VisibilityCase& c = GetParam();
    // Minimized before the component is made, so the component never sees the event and has to ask
    // for the application's state.
    if (c.appMinimized) Application->Minimize();
    MakeShown();
    // Comes after MakeShown, which expects one icon to be present. In MinimizedAppShownToggled
    // this write takes the icon away, and the writes false, true then end with Visible true but
    // still no icon, since the application is not minimized.
    tray->SetMinimized(c.minimized);
    for (bool v : c.visibleWrites) tray->SetVisible(v);
    EXPECT_EQ(sim::TrayIcons().size(), c.shown ? 1u : 0u);
    EXPECT_EQ(tray->ShouldShowIcon(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    TrayIcon, Visibility,
    ::testing::Values(VisibilityCase{"Plain", false, false, {}, true},
                      VisibilityCase{"Hidden", false, false, {false}, false},
                      VisibilityCase{"HiddenAndBack", false, false, {false, true}, true},
                      // With Minimized the icon waits for the application to be minimized.
                      VisibilityCase{"MinimizedAppShown", true, false, {}, false},
                      VisibilityCase{"MinimizedAppShownToggled", true, false, {false, true}, false},
                      VisibilityCase{"MinimizedAppMinimized", true, true, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayIconTest, VisibleWrittenAsItIsDoesNothingEvenWithoutAnIcon) {
    Make().SetVisible(true);
    EXPECT_EQ(ShellCalls(), 0u);
}

// While designing, writes only store their values, Loaded shows nothing and
// the application's handlers are left alone.
TEST_F(TrayIconTest, WhileDesigningNothingReachesTheShellOrTheApplication) {
    int minimizes = 0;
    Application->OnMinimize = [&](TObject*) { ++minimizes; };
    TComponent designer(nullptr);
    // The owner is put into design mode before the component is created, because the component
    // takes that state over when it joins its owner.
    designer.SetDesigning(true);
    sim::AddIconResource("A");
    auto* t = new TTrayIcon(&designer);
    t->SetTipHelp("Pointrix");
    t->SetVisible(false);
    t->SetVisible(true);
    t->SetMinimized(true);
    t->SetMinimized(false);
    TStringList names = List({"A", "B", "C"});
    t->SetResourceIconList(&names);
    TIcon own;
    own.LoadFromResourceName("A");
    t->SetIcon(&own);
    // The list has three entries, so 7 becomes 2. Entries are counted whether or not a resource
    // exists for them; only A has one here. Selecting an entry also empties Icon, which was given
    // an image just above.
    t->SetResourceIconID(7);
    EXPECT_EQ(t->ResourceIconID(), 2);   // clamped, as outside designing
    EXPECT_TRUE(t->Icon()->Empty());
    // Called by hand, as no form loader does it here.
    t->Loaded();
    Application->Minimize();
    EXPECT_EQ(minimizes, 1);
    EXPECT_TRUE(sim::NotifyCalls().empty());
    // Destruction must leave the application's handler in place as well: the count goes on to 2
    // with the next Minimize.
    delete t;
    Application->Minimize();
    EXPECT_EQ(minimizes, 2);
}

TEST_F(TrayIconTest, ARefusedIconLeavesTheFormLoader) {
    sim::FailNotifyIcon(os::ERROR_ACCESS_DENIED_, 1);
    // The exception leaves the form's constructor, so the TForm part is destroyed and takes the
    // components it owns with it. The null list at the end shows that the half-loaded tray icon
    // has left nothing registered.
    EXPECT_THROW(MakeForm(), ENotifyIconError);
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_TRUE(sim::MessageBoxes().empty());
    EXPECT_EQ(TrayIconWinProcList, nullptr);
}

TEST_F(TrayIconTest, MinimizedBackToFalseBringsTheIconBackByARefresh) {
    MakeShown();
    tray->SetMinimized(true);
    EXPECT_TRUE(sim::TrayIcons().empty());
    sim::ClearNotifyCalls();
    tray->SetMinimized(false);
    EXPECT_EQ(sim::TrayIcons().size(), 1u);
    // The icon was removed when Minimized became true, so the last call has to be an add; a modify
    // would find nothing to change.
    EXPECT_EQ(sim::NotifyCalls().back().action, os::NIM_ADD);
}

// ---- which image ---------------------------------------------------------------------

class IconSource : public TrayIconTest {
protected:
    // The base class goes first, since the resources and the icon need the simulated system it
    // prepares. The resources must be registered before C is loaded from them. C is kept for the
    // Icon property, so a test can tell by name whether Icon or a list entry is shown.
    void SetUp() override {
        TrayIconTest::SetUp();
        for (const char* n : {"A", "B", "C"}) sim::AddIconResource(n);
        ownIcon.SetHandle(os::LoadIcon(os::ModuleInstance(), "C"));
    }
    // Needs Make or MakeShown first, as tray is null until then. ownIcon keeps its image when the
    // component empties its own Icon, so one test can assign it several times.
    void SetOwnIcon() { tray->SetIcon(&ownIcon); }
    TIcon ownIcon;
};

TEST_F(IconSource, IconWinsUntilAResourceIconIsSelectedAndBackAgain) {
    MakeShown();
    TStringList names = List({"A", "B"});
    tray->SetResourceIconList(&names);   // nothing selected yet
    EXPECT_EQ(Shown(), "MAINICON");
    SetOwnIcon();
    EXPECT_EQ(Shown(), "C");
    // Selecting an entry empties Icon; that is how the entry comes to be shown although Icon
    // otherwise wins.
    tray->SetResourceIconID(1);
    EXPECT_TRUE(tray->Icon()->Empty());
    EXPECT_EQ(Shown(), "B");
    SetOwnIcon();
    EXPECT_EQ(Shown(), "C");
    EXPECT_EQ(tray->ResourceIconID(), 1);   // the Icon write leaves the index alone
}

TEST_F(IconSource, ClearingIconWithoutAResourceIconFallsBackToTheApplicationsIcon) {
    MakeShown();
    SetOwnIcon();
    tray->SetIcon(nullptr);
    EXPECT_EQ(Shown(), "MAINICON");
}

TEST_F(IconSource, AChangeOfTheIconObjectItselfRefreshesOnce) {
    MakeShown();
    sim::ClearNotifyCalls();
    // No property of the component is written here, so it has to hear of the change from the Icon
    // object itself.
    tray->Icon()->SetHandle(os::LoadIcon(os::ModuleInstance(), "A"));
    EXPECT_EQ(Shown(), "A");
    EXPECT_EQ(ShellCalls(), 1u);
    sim::ClearNotifyCalls();
    SetOwnIcon();
    // Assigning through the property changes that same Icon object, yet the shell gets one call,
    // not one for the write and another for the change.
    EXPECT_EQ(ShellCalls(), 1u);
}

TEST_F(IconSource, AnEntryWithoutAResourceLeavesTheShownIconAndReportsNothing) {
    MakeShown();
    TStringList names = List({"A", "missing"});
    tray->SetResourceIconList(&names);
    tray->SetResourceIconID(0);
    const os::Handle before = sim::TrayIcons().at(0).hIcon;
    tray->SetResourceIconID(1);
    // The index moves on to 1 while the image of entry 0 stays: a missing resource neither blanks
    // the icon nor falls back to the application's.
    EXPECT_EQ(sim::TrayIcons().at(0).hIcon, before);
    EXPECT_EQ(tray->ResourceIconID(), 1);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

struct IdWrite {
    int listSize;
    std::int32_t value;
    std::int32_t stored;
};

class ResourceIconIdWrite : public IconSource, public ::testing::WithParamInterface<IdWrite> {};

// Outside loading, an index is kept between -1 and the list's count less one. With three entries 7
// and 3 both become 2, and -5 becomes -1. With no entries the upper end is itself -1, so 0 and 4
// are stored as -1 too.
TEST_P(ResourceIconIdWrite, IsClampedToTheList) {
    Make();
    TStringList names;
    for (int i = 0; i < GetParam().listSize; ++i) names.Add(std::string(1, char('A' + i)));
    tray->SetResourceIconList(&names);
    tray->SetResourceIconID(GetParam().value);
    EXPECT_EQ(tray->ResourceIconID(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, ResourceIconIdWrite,
                         ::testing::Values(IdWrite{3, 7, 2}, IdWrite{3, 3, 2}, IdWrite{3, -5, -1}, IdWrite{3, 1, 1},
                                           IdWrite{0, 0, -1}, IdWrite{0, 4, -1}, IdWrite{0, -1, -1}));

TEST_F(IconSource, WritingTheCurrentIndexAgainActsOnlyForZero) {
    MakeShown();
    TStringList names = List({"A", "B"});
    tray->SetResourceIconList(&names);
    tray->SetResourceIconID(1);
    // Gives Icon an image again, so that a write which acts can be told from one which does not:
    // only the former empties it.
    SetOwnIcon();
    sim::ClearNotifyCalls();
    tray->SetResourceIconID(1);
    EXPECT_FALSE(tray->Icon()->Empty());
    EXPECT_EQ(ShellCalls(), 0u);

    tray->SetResourceIconID(0);
    SetOwnIcon();
    sim::ClearNotifyCalls();
    // Zero over zero is not skipped: it empties Icon, refreshes once and brings entry A back,
    // where 1 over 1 left Icon alone.
    tray->SetResourceIconID(0);
    EXPECT_TRUE(tray->Icon()->Empty());
    EXPECT_EQ(ShellCalls(), 1u);
    EXPECT_EQ(Shown(), "A");
}

TEST_F(IconSource, AnIndexLoadedBeyondItsListReadsAndShowsAsTheFirstEntry) {
    TTrayForm& form = MakeForm([](TTrayForm& f) {
        f.Tray->SetResourceIconID(5);   // stored before the list, unclamped
        TStringList names;
        names.Add("A");
        names.Add("B");
        f.Tray->SetResourceIconList(&names);
    });
    // Checked before the index is read, since reading an index beyond the list stores zero and
    // would blur what loading alone achieved. Note the difference from a write after loading,
    // where 5 with two entries would become 1, the last entry.
    EXPECT_EQ(Shown(), "A");
    EXPECT_EQ(form.Tray->ResourceIconID(), 0);
}

TEST_F(IconSource, ReadingAnIndexBeyondTheListStoresZero) {
    TTrayForm& form = MakeForm([](TTrayForm& f) {
        f.Tray->SetResourceIconID(4);
        // The list is still empty here, so 4 is out of range and the read gives 0. Had it not also
        // been stored, the fifth entry, B, would be shown in the end instead of A.
        EXPECT_EQ(f.Tray->ResourceIconID(), 0);
        // Index 4 is valid in this list: only a stored reset shows the first entry.
        TStringList names;
        for (const char* n : {"A", "B", "C", "C", "B"}) names.Add(n);
        f.Tray->SetResourceIconList(&names);
    });
    EXPECT_EQ(form.Tray->ResourceIconID(), 0);
    EXPECT_EQ(Shown(), "A");
}

// An index loaded with no list selects nothing: a list written later in code
// keeps the icon that was shown.
TEST_F(IconSource, AnIndexLoadedWithAnEmptyListSelectsNothing) {
    TTrayForm& form = MakeForm([](TTrayForm& f) { f.Tray->SetResourceIconID(0); });
    EXPECT_EQ(form.Tray->ResourceIconID(), -1);
    TStringList names = List({"A", "B"});
    // If the loaded 0 had survived, this write would make A the selected entry and show it.
    form.Tray->SetResourceIconList(&names);
    EXPECT_EQ(form.Tray->ResourceIconID(), -1);
    EXPECT_EQ(Shown(), "MAINICON");
}

// The application's icon loaded again from another resource is what the
// notification area shows next, at its small size.
TEST_F(IconSource, TheApplicationsIconReloadedFromAnotherResourceIsShown) {
    MakeShown();
    ASSERT_EQ(Shown(), "MAINICON");
    Application->Icon()->LoadFromResourceName("B");
    // The tip is written before looking, so the test asks only that the next update carries the
    // new image, not that the reload itself reaches the shell.
    tray->SetTipHelp("again");
    EXPECT_EQ(Shown(), "B");
    EXPECT_EQ(sim::IconSize(sim::TrayIcons().at(0).hIcon), 16);
}

struct NoImageCase {
    const char* name;
    // Runs on a component that has not been shown, and has to leave it with no image to show.
    std::function<void(TTrayIcon&)> setUp;
};

class NoImage : public IconSource, public ::testing::WithParamInterface<NoImageCase> {};

TEST_P(NoImage, AddsNothingAndReportsNothing) {
    // Make and not MakeShown, which expects an icon to appear.
    GetParam().setUp(Make());
    tray->SetVisible(false);
    tray->SetVisible(true);
    EXPECT_TRUE(sim::NotifyCalls().empty());
    EXPECT_TRUE(tray->Visible());
    // Visible holds what was asked for and stays true; ShowIcon tells that no icon could be put
    // up. Neither this nor the later tip write counts as an error to report.
    EXPECT_FALSE(tray->ShowIcon());
    tray->SetTipHelp("still none");
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, NoImage,
                         ::testing::Values(NoImageCase{"ApplicationWithoutIcon",
                                                       [](TTrayIcon&) { Application->Icon()->SetHandle(0); }},
                                           NoImageCase{"EntryWithoutResource",
                                                       [](TTrayIcon& t) {
                                                           t.SetVisible(false);   // nothing shown meanwhile
                                                           TStringList names;
                                                           names.Add("missing");
                                                           t.SetResourceIconList(&names);
                                                           // A selected entry without a resource does not fall
                                                           // back to the application's icon, which does exist
                                                           // in this case; the add simply finds no image.
                                                           t.SetResourceIconID(0);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- replacing the resource list ------------------------------------------------------------

struct ListWrite {
    const char* name;
    std::vector<const char*> before;
    std::int32_t index;
    std::vector<const char*> after;
    std::int32_t indexAfter;
    std::string shown;
    // When false, the own icon C set before the list write still wins, so `shown` is C in just
    // those cases.
    bool iconEmptied;
    // Whether the shell was called at all; the number of calls is not fixed.
    bool refreshed;
};

class ResourceListWrite : public IconSource, public ::testing::WithParamInterface<ListWrite> {};

// The index is checked against the new list first, then the names are compared. Going from A, B, C
// at 2 to B, A puts the index past the end, so it becomes 0, Icon is emptied and B shows. Going
// from A, B at 1 to C, A keeps index 1, but its name changes from B to A, so the shell is called
// while C stays visible.
TEST_P(ResourceListWrite, KeepsTheIndexValidAndRefreshesWhenTheNameChanges) {
    const ListWrite& c = GetParam();
    MakeShown();
    TStringList before;
    for (const char* n : c.before) before.Add(n);
    tray->SetResourceIconList(&before);
    tray->SetResourceIconID(c.index);
    // Has to follow the index write, because selecting an entry would empty Icon again.
    SetOwnIcon();
    sim::ClearNotifyCalls();

    TStringList after;
    for (const char* n : c.after) after.Add(n);
    tray->SetResourceIconList(&after);
    std::vector<std::string> entries;
    for (int i = 0; i < tray->ResourceIconList()->Count(); ++i) entries.push_back(tray->ResourceIconList()->Strings(i));
    EXPECT_EQ(entries, std::vector<std::string>(c.after.begin(), c.after.end()));
    EXPECT_EQ(tray->ResourceIconID(), c.indexAfter);
    EXPECT_EQ(tray->Icon()->Empty(), c.iconEmptied);
    EXPECT_EQ(ShellCalls() > 0, c.refreshed);
    EXPECT_EQ(Shown(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    TrayIcon, ResourceListWrite,
    ::testing::Values(
        // The selected index falls off the end: back to the first entry, Icon emptied.
        ListWrite{"IndexPastTheNewEnd", {"A", "B", "C"}, 2, {"B", "A"}, 0, "B", true, true},
        ListWrite{"EmptiedList", {"A", "B", "C"}, 1, {}, -1, "MAINICON", true, true},
        // The same name stays selected: nothing to show anew.
        ListWrite{"SameNameAtTheIndex", {"A", "B"}, 1, {"C", "B", "A"}, 1, "C", false, false},
        // Icon still wins, yet the shell hears of the change.
        ListWrite{"OtherNameAtTheIndex", {"A", "B"}, 1, {"C", "A"}, 1, "C", false, true},
        // Nothing selected: the new entries are taken and the icon stays as it is.
        ListWrite{"NothingSelected", {"A", "B"}, -1, {"C"}, -1, "C", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the tip in the system's code page ----------------------------------------------------

struct TipCase {
    const char* name;
    std::uint32_t codePage;
    // Decides how long the tip may be. Version 4 has room for 63 bytes: "xy" and 30 two-byte
    // characters make 62, and a 31st would need 64.
    std::uint32_t shellMajor;
    std::string tip;
    std::string record;   // the bytes the shell receives
    std::string readBack;
};

// Three bytes here but two in code page 932, so the cut has to be made after conversion. Counted
// in UTF-8, 127 bytes would hold only 41 of these characters after "xy" instead of 62.
const std::string kA = "\xe3\x81\x82";       // あ in UTF-8
const std::string kASjis = "\x82\xa0";       // あ in code page 932

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Built at startup from kA and kASjis. Initialisation within a file runs from top to bottom, so
// the table has to stay below them.
const TipCase kTips[] = {
    {"Japanese", 932, 6, "Pointrix " + kA, "Pointrix " + kASjis, "Pointrix " + kA},
    // 127 bytes allowed: 62 whole characters after "xy", never the lead byte of the 63rd.
    {"CutBeforeADoubleByteCharacter", 932, 6, "xy" + Repeat(kA, 70), "xy" + Repeat(kASjis, 62), "xy" + Repeat(kA, 62)},
    {"OldShellCut", 932, 4, "xy" + Repeat(kA, 40), "xy" + Repeat(kASjis, 30), "xy" + Repeat(kA, 30)},
    {"OutsideTheCodePage", 1252, 6, "Pointrix " + kA, "Pointrix ?", "Pointrix ?"},
    {"Latin", 1252, 6, "Caf\xc3\xa9", "Caf\xe9", "Caf\xc3\xa9"},
};

class TipInCodePage : public TrayIconTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TipInCodePage, IsConvertedAndCutOnACharacterBoundary) {
    const TipCase& c = GetParam();
    // The code page and the shell version are set before the component is made, so it meets them
    // from its first call on.
    sim::SetCodePage(c.codePage);
    sim::ShellLibrary lib;
    lib.major = c.shellMajor;
    lib.fileVersion = std::nullopt;
    sim::SetShellLibrary(lib);
    MakeShown();
    tray->SetTipHelp(c.tip);
    EXPECT_EQ(ShownTip(), c.record);
    // Reading gives back the converted and shortened text, not what was written: a character
    // outside code page 1252 comes back as a question mark.
    EXPECT_EQ(tray->TipHelp(), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, TipInCodePage, ::testing::ValuesIn(kTips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- references and life ---------------------------------------------------------------------

struct MenuOwnerCase {
    const char* name;
    bool sameOwner;
};

class RemovedMenu : public TrayIconTest, public ::testing::WithParamInterface<MenuOwnerCase> {};

// A menu of another owner too: the component asked to hear of its end.
TEST_P(RemovedMenu, IsNoLongerReferencedAndItsButtonDownFiresOnMouseDown) {
    TTrayForm& form = MakeForm();
    TPopupMenu* menu = GetParam().sameOwner ? form.Menu : new TPopupMenu(nullptr);
    // Gives the menu something to show, so that an empty menu is not the reason why none pops up
    // below.
    menu->Items()->Add(new TMenuItem(menu));
    form.Tray->SetLButtonPopupMenu(menu);
    form.Tray->SetRButtonPopupMenu(menu);
    int downs = 0;
    form.Tray->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    // Both buttons refer to this one menu, and its end has to clear both references.
    delete menu;
    EXPECT_EQ(form.Tray->LButtonPopupMenu(), nullptr);
    EXPECT_EQ(form.Tray->RButtonPopupMenu(), nullptr);
    Shell(*form.Tray, os::WM_RBUTTONDOWN);
    Shell(*form.Tray, os::WM_LBUTTONDOWN);
    // One event for each button: with its menu gone, a button press is handed to OnMouseDown
    // instead of opening a menu.
    EXPECT_EQ(downs, 2);
    EXPECT_TRUE(sim::Menus().empty());
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, RemovedMenu,
                         ::testing::Values(MenuOwnerCase{"SameOwner", true}, MenuOwnerCase{"OtherOwner", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The other way round: the menu outlives the component and forgets it.
TEST_F(TrayIconTest, AMenuOfAnotherOwnerOutlivesTheComponent) {
    auto menu = std::make_unique<TPopupMenu>(nullptr);
    Make().SetRButtonPopupMenu(menu.get());
    tray->SetLButtonPopupMenu(menu.get());
    // tray is nulled in the same statement, because TearDown deletes whatever it still points to.
    delete std::exchange(tray, nullptr);
    menu.reset();   // tells no freed component
}

TEST_F(TrayIconTest, DestructionRemovesTheIconAndGivesTheApplicationItsHandlersBack) {
    std::vector<std::string> calls;
    // Set before the component is made, since it remembers the handlers it finds at that moment.
    Application->OnMinimize = [&](TObject*) { calls.push_back("minimize"); };
    Application->OnRestore = [&](TObject*) { calls.push_back("restore"); };
    MakeShown();
    Application->OnMinimize = nullptr;   // replaced meanwhile: still given back as found
    delete tray;
    tray = nullptr;
    EXPECT_TRUE(sim::TrayIcons().empty());
    Application->Minimize();
    Application->Restore();
    EXPECT_EQ(calls, (std::vector<std::string>{"minimize", "restore"}));
}

// The hooks go back exactly as they were installed, to the application they
// were installed in, whatever changed in between.
struct HookCase {
    const char* name;
    // Whether the owner is in design mode when the component is made. This decides if hooks are
    // installed at all.
    bool designingAtCreation;
    std::function<void(TTrayIcon&)> between;
};

class HooksGivenBack : public TrayIconTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(HooksGivenBack, ExactlyAsInstalled) {
    std::vector<std::string> calls;
    // The tag of the handlers that must be in place at the end; it changes only when the
    // application is replaced.
    std::string own = "first ";
    const auto install = [&calls](const std::string& tag) {
        // The tag is copied into the handler, which is called long after this function has
        // returned.
        Application->OnMinimize = [&calls, tag](TObject*) { calls.push_back(tag + "minimize"); };
        Application->OnRestore = [&calls, tag](TObject*) { calls.push_back(tag + "restore"); };
    };
    install(own);
    TComponent owner(nullptr);
    owner.SetDesigning(GetParam().designingAtCreation);
    auto* t = new TTrayIcon(&owner);
    GetParam().between(*t);
    // A new application starts without handlers, so it gets a set of its own. The component was
    // hooked into the old one and must not write the old "first " handlers over these when it is
    // deleted.
    if (!Application->OnMinimize) install(own = "second ");   // a new application
    delete t;
    Application->Minimize();
    Application->Restore();
    EXPECT_EQ(calls, (std::vector<std::string>{own + "minimize", own + "restore"}));
}

// The first two cases flip the design state after creation. Made while designing, the component
// has no hooks to give back even once the state is cleared; made outside it, the component must
// give them back although it is designing by then. What happened at creation decides, not the
// present state.
INSTANTIATE_TEST_SUITE_P(
    TrayIcon, HooksGivenBack,
    ::testing::Values(HookCase{"DesigningCleared", true, [](TTrayIcon& t) { t.SetDesigning(false); }},
                      HookCase{"DesigningSet", false, [](TTrayIcon& t) { t.SetDesigning(true); }},
                      HookCase{"ApplicationReplaced", false,
                               [](TTrayIcon&) {
                                   // The component belongs to a local owner and not to
                                   // Application, so it outlives the runtime it was made in.
                                   DoneRuntime();
                                   InitRuntime();
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
