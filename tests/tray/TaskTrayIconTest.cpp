// The notification-area icon: add with its retries, modify, delete, the
// record's texts, and the "TaskbarCreated" broadcast.
#include <cstring>
#include <memory>

#include "TrayFixture.h"

namespace {

const char* const kAddFailed = "タスクトレイにアイコンを登録できません。";
const char* const kRetriesFailed = "タスクトレイのアイコンを変更できません。";

std::vector<std::uint32_t> Actions() {
    std::vector<std::uint32_t> out;
    for (const auto& c : sim::NotifyCalls()) out.push_back(c.action);
    return out;
}

constexpr std::uint32_t A = os::NIM_ADD, M = os::NIM_MODIFY, D = os::NIM_DELETE;

void UseOldShell() {
    sim::ShellLibrary l;
    l.major = 4;
    l.minor = 71;
    sim::SetShellLibrary(l);
}

// ---- AddIcon ---------------------------------------------------------------------

TEST_F(TrayTest, AddWithoutImageSendsNothingButFillsTheHeader) {
    TTaskTrayIcon i;
    EXPECT_FALSE(i.AddIcon());
    EXPECT_TRUE(sim::NotifyCalls().empty());
    EXPECT_NE(i.Handle(), 0u);
    const auto& d = i.IconData();
    EXPECT_EQ(d.cbSize, 488u);
    EXPECT_EQ(d.hWnd, i.Handle());
    EXPECT_EQ(d.uID, 1u);
    EXPECT_EQ(d.uFlags, 7u);
    EXPECT_EQ(d.uCallbackMessage, 1224u);
    EXPECT_EQ(d.dwState, 2u);
}

TEST_F(TrayTest, AddSendsTheRecordOnceAndASecondAddNothing) {
    MakeIcon(false);
    icon->SetTip("Pointrix");
    icon->ToolTipStyle()->HoverRect = {1, 2, 3, 4};
    EXPECT_TRUE(icon->AddIcon());
    EXPECT_TRUE(icon->AddIcon());
    ASSERT_EQ(Actions(), (std::vector<std::uint32_t>{A}));
    const auto shown = sim::TrayIcons();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].hIcon, 0x1234u);
    EXPECT_STREQ(shown[0].szTip, "Pointrix");
    EXPECT_EQ(icon->ToolTipStyle()->HoverRect, TCustomToolTipStyle::EmptyHoverRect());
}

TEST_F(TrayTest, OldShellGetsTheShortRecord) {
    UseOldShell();
    MakeIcon();
    EXPECT_EQ(sim::NotifyCalls().at(0).data.cbSize, 88u);
    EXPECT_EQ(icon->IconData().dwState, 0u);
}

struct Failure {
    std::uint32_t error;
    int count;                // -1: every call from then on
    bool shellTookIt = false;
};

struct AddCase {
    const char* name;
    std::vector<Failure> failures;
    std::vector<std::uint32_t> actions;
    std::uint64_t elapsed;
    const char* raised;       // nullptr: AddIcon returns true
};

constexpr std::uint32_t kTimeOut = os::ERROR_TIMEOUT_;

const AddCase kAddCases[] = {
    // The add timed out although the shell took the icon: the modify after
    // the first wait finds it.
    {"TimeOutTakenByShell", {{kTimeOut, 1, true}}, {A, M}, 2000, nullptr},
    {"TimeOutThenAddWorks", {{kTimeOut, 2}}, {A, M, A}, 2000, nullptr},
    {"SixFailingPasses", {{kTimeOut, -1}}, {A, M, A, M, A, M, A, M, A, M, A, M, A}, 12000, kRetriesFailed},
    {"FifthPassSucceeds", {{kTimeOut, 9}}, {A, M, A, M, A, M, A, M, A, M, A}, 10000, nullptr},
    {"OtherErrorAtOnce", {{os::E_FAIL_, 1}}, {A}, 0, kAddFailed},
    // A pass whose add failed otherwise makes the next pass raise at once.
    {"OtherErrorInAPass", {{kTimeOut, 2}, {os::E_FAIL_, 1}}, {A, M, A}, 2000, kAddFailed},
};

class AddIconTest : public TrayTest, public ::testing::WithParamInterface<AddCase> {
protected:
    // `show` is AddIcon, or ModifyIcon of an icon not added, which must do
    // the same and let the same errors through.
    void Check(bool (TTaskTrayIcon::*show)());
};

TEST_P(AddIconTest, Retries) { Check(&TTaskTrayIcon::AddIcon); }
TEST_P(AddIconTest, ModifyOfAnIconNotAddedRetriesAlike) { Check(&TTaskTrayIcon::ModifyIcon); }

void AddIconTest::Check(bool (TTaskTrayIcon::*show)()) {
    const AddCase& c = GetParam();
    MakeIcon(false);
    icon->ToolTipStyle()->HoverRect = {1, 2, 3, 4};
    for (const Failure& f : c.failures) sim::FailNotifyIcon(f.error, f.count, f.shellTookIt);
    const std::uint64_t start = sim::Now();
    if (c.raised) {
        try {
            ((*icon).*show)();
            ADD_FAILURE() << "no exception";
        } catch (const ENotifyIconError& e) {
            EXPECT_EQ(e.Message(), c.raised);
        }
        EXPECT_FALSE(icon->Added());
    } else {
        EXPECT_TRUE(((*icon).*show)());
        EXPECT_TRUE(sim::HasTrayIcon(icon->Handle(), 1));
    }
    EXPECT_EQ(Actions(), c.actions);
    EXPECT_EQ(sim::Now() - start, c.elapsed);
    // Only an add that went through empties the hover rectangle.
    const bool addWorked = !c.raised && c.actions.back() == A;
    EXPECT_EQ(icon->ToolTipStyle()->HoverRect == TCustomToolTipStyle::EmptyHoverRect(), addWorked);
}

INSTANTIATE_TEST_SUITE_P(Tray, AddIconTest, ::testing::ValuesIn(kAddCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The retries bring the window to the foreground before each of their adds,
// never before their modify.
TEST_F(TrayTest, ForegroundBeforeEachAddOfTheRetries) {
    struct Row { const char* name; Failure failure; std::vector<std::uint64_t> at; };
    const Row rows[] = {
        {"modify finds the icon", {kTimeOut, 1, true}, {0}},
        {"add of the first pass", {kTimeOut, 2}, {0, 2000}},
        {"six passes", {kTimeOut, -1}, {0, 2000, 4000, 6000, 8000, 10000, 12000}},
    };
    MakeIcon(false);
    icon->SetDoForegroundWindow(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::FailNotifyIcon(row.failure.error, row.failure.count, row.failure.shellTookIt);
        const std::size_t before = sim::ForegroundCalls().size();
        const std::uint64_t start = sim::Now();
        try {
            icon->AddIcon();
        } catch (const ENotifyIconError&) {
        }
        const std::vector<sim::ForegroundCall> calls = sim::ForegroundCalls();
        std::vector<std::uint64_t> at;
        for (std::size_t k = before; k < calls.size(); ++k) {
            EXPECT_EQ(calls[k].hwnd, icon->Handle());
            at.push_back(calls[k].at - start);
        }
        EXPECT_EQ(at, row.at);
        icon->DeleteIcon();
    }
}

// A time-out an earlier call left as the thread's last error (a successful
// call does not reset it): a later failure the shell leaves unexplained must
// not read as a time-out.
class StaleError : public TrayTest {
protected:
    void SetUp() override {
        TrayTest::SetUp();
        MakeIcon();
        sim::ClearNotifyCalls();
        os::SetLastError(kTimeOut);
    }
};

TEST_F(StaleError, AFailedModifyIsNotTakenForATimeOut) {
    sim::FailNotifyIcon(0, 1);
    icon->ModifyIcon();
    // Not "the shell is slow, the icon is fine": it is added again.
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{M, A}));
}

TEST_F(StaleError, AFailedAddStartsNoRetries) {
    ASSERT_TRUE(icon->DeleteIcon());
    sim::FailNotifyIcon(0, 1);
    const std::uint64_t start = sim::Now();
    EXPECT_THROW(icon->AddIcon(), ENotifyIconError);
    EXPECT_EQ(sim::Now() - start, 0u);
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{D, A}));
}

TEST_F(TrayTest, ForegroundBeforeEachAddAndModify) {
    MakeIcon(false);
    const os::Handle other = os::CreateWindowEx(0, TaskTrayClassName, "", os::WS_POPUP, 0, 0, 0, 0, 0, 0,
                                                os::ModuleInstance());
    EXPECT_TRUE(icon->AddIcon());
    EXPECT_EQ(sim::ForegroundWindow(), 0u);
    icon->DeleteIcon();

    icon->SetDoForegroundWindow(true);
    EXPECT_TRUE(icon->AddIcon());
    EXPECT_EQ(sim::ForegroundWindow(), icon->Handle());
    os::SetForegroundWindow(other);
    EXPECT_TRUE(icon->ModifyIcon());
    EXPECT_EQ(sim::ForegroundWindow(), icon->Handle());
    os::DestroyWindow(other);
}

// ---- ModifyIcon and DeleteIcon -------------------------------------------------------

TEST_F(TrayTest, ModifyOfAnIconNotAddedAdds) {
    MakeIcon(false);
    EXPECT_TRUE(icon->ModifyIcon());
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{A}));
    TTaskTrayIcon bare;
    EXPECT_FALSE(bare.ModifyIcon());
}

TEST_F(TrayTest, ModifySendsTheNewImage) {
    MakeIcon();
    icon->SetIconHandle(0x5678);
    icon->SetTip("new");
    EXPECT_TRUE(icon->ModifyIcon());
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{A, M}));
    EXPECT_EQ(sim::TrayIcons().at(0).hIcon, 0x5678u);
    EXPECT_STREQ(sim::TrayIcons().at(0).szTip, "new");
}

struct ModifyCase {
    const char* name;
    std::uint32_t error;
    int failures;
    std::vector<std::uint32_t> actions;     // after the first add
    bool result;
};

const ModifyCase kModifyCases[] = {
    {"TimeOutCountsAsDone", os::ERROR_TIMEOUT_, 1, {M}, true},
    {"OtherErrorReadds", os::E_FAIL_, 1, {M, A}, false},      // the icon is still there: the add fails
};

class ModifyIconTest : public TrayTest, public ::testing::WithParamInterface<ModifyCase> {};

TEST_P(ModifyIconTest, Fails) {
    MakeIcon();
    sim::ClearNotifyCalls();
    sim::FailNotifyIcon(GetParam().error, GetParam().failures);
    EXPECT_EQ(icon->ModifyIcon(), GetParam().result);
    EXPECT_EQ(Actions(), GetParam().actions);
    EXPECT_EQ(icon->Added(), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(Tray, ModifyIconTest, ::testing::ValuesIn(kModifyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayTest, ModifyOfAnAddedIconWithoutImageSendsNothing) {
    MakeIcon();
    icon->SetIconHandle(0);
    EXPECT_FALSE(icon->ModifyIcon());
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{A}));
}

TEST_F(TrayTest, DeleteCases) {
    MakeIcon(false);
    EXPECT_TRUE(icon->DeleteIcon());
    EXPECT_TRUE(sim::NotifyCalls().empty());

    ASSERT_TRUE(icon->AddIcon());
    sim::FailNotifyIcon(os::E_FAIL_, 1);
    EXPECT_FALSE(icon->DeleteIcon());
    EXPECT_FALSE(icon->Added());
    sim::RestartTaskbar();      // the icon really goes
    EXPECT_TRUE(icon->AddIcon());
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{A, D, A}));
}

TEST_F(TrayTest, DestructionDeletesTheIconAndDestroysTheWindow) {
    MakeIcon();
    const os::Handle h = icon->Handle();
    icon.reset();
    EXPECT_FALSE(sim::HasTrayIcon(h, 1));
    EXPECT_FALSE(os::IsWindow(h));
}

// A hook that frees its icon object or replaces itself runs to its end with
// its captures alive: the object calls it through a copy.
struct HookEndCase {
    const char* name;
    bool freeIcon;   // else the hook replaces itself
};

class HookEnds : public TrayTest, public ::testing::WithParamInterface<HookEndCase> {};

// Outside the hook: nothing but its token is read from it once it has gone.
struct {
    std::unique_ptr<TTaskTrayIcon>* icon;
    bool freeIcon;
    bool aliveAfter;
    int calls;
} g_hook;

TEST_P(HookEnds, WithItsCapturesAlive) {
    MakeIcon();
    g_hook = {&icon, GetParam().freeIcon, false, 0};
    auto token = std::make_shared<int>(0);
    icon->OnMessage = [token](TWndMessage&) {
        ++g_hook.calls;
        const std::weak_ptr<int> mine = token;
        if (g_hook.freeIcon)
            g_hook.icon->reset();
        else
            (*g_hook.icon)->OnMessage = [](TWndMessage&) {};
        g_hook.aliveAfter = !mine.expired();
    };
    token.reset();
    const os::Handle h = icon->Handle();
    os::PostMessage(h, WM_TRAYNOTIFY, 1, os::WM_MOUSEMOVE);
    sim::Flush();
    EXPECT_GE(g_hook.calls, 1);   // a freed icon's window hears of its own end too
    EXPECT_TRUE(g_hook.aliveAfter);
    EXPECT_EQ(os::IsWindow(h), !GetParam().freeIcon);
}

INSTANTIATE_TEST_SUITE_P(Tray, HookEnds,
                         ::testing::Values(HookEndCase{"FreesTheIcon", true}, HookEndCase{"ReplacesItself", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- texts -----------------------------------------------------------------------

struct TipCase {
    const char* name;
    bool v5;
    std::string text;
    std::string expected;
    std::uint32_t codePage = 932;
};

// In code page 932 "\x82\xA0" is one character; 0x82 is also a valid second byte.
const std::string kKana = "\x82\xA0";

const TipCase kTipCases[] = {
    {"V5Keeps127", true, std::string(200, 'x'), std::string(127, 'x')},
    {"OldKeeps63", false, std::string(200, 'x'), std::string(63, 'x')},
    {"OldJoinsCrLfOnly", false, "a\r\nb\rc\nd\r\n", "a b\rc\nd "},
    {"V5KeepsCrLf", true, "a\r\nb", "a\r\nb"},
    {"OldCrLfJoinedBeforeTheCut", false, std::string(62, 'x') + "\r\nyz", std::string(62, 'x') + " "},
    {"StopsAtZero", true, std::string("ab\0cd", 5), "ab"},
    {"Empty", true, "", ""},
    // A double-byte character that does not fit whole is left out.
    {"V5LeavesOutACutCharacter", true, std::string(126, 'x') + kKana, std::string(126, 'x')},
    {"V5KeepsACharacterThatFits", true, std::string(125, 'x') + kKana + "y", std::string(125, 'x') + kKana},
    {"V5SecondByteLooksLikeALeadByte", true, std::string(125, 'x') + "\x82\x82" + kKana,
     std::string(125, 'x') + "\x82\x82"},
    {"OldLeavesOutACutCharacter", false, std::string(62, 'x') + kKana, std::string(62, 'x')},
    {"OldKeepsACharacterThatFits", false, std::string(61, 'x') + kKana + "y", std::string(61, 'x') + kKana},
    // Without double-byte characters every byte counts alone.
    {"SingleByteCodePageCutsAtTheLimit", true, std::string(126, 'x') + kKana, std::string(126, 'x') + "\x82",
     1252},
};

class TipTest : public SimTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TipTest, SetTip) {
    if (!GetParam().v5) UseOldShell();
    sim::SetCodePage(GetParam().codePage);
    TTaskTrayIcon i;
    i.SetTip("old text");
    i.SetTip(GetParam().text);
    EXPECT_EQ(i.GetTip(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tray, TipTest, ::testing::ValuesIn(kTipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, BalloonFieldsAreStoredWithTheirLimits) {
    TTaskTrayIcon i;
    i.SetBalloonTitle(std::string(100, 't'));
    i.SetBalloonText(std::string(300, 'b'));
    i.SetBalloonTimeout(-5);
    EXPECT_EQ(i.GetBalloonTitle(), std::string(63, 't'));
    EXPECT_EQ(i.GetBalloonText(), std::string(255, 'b'));
    EXPECT_EQ(i.GetBalloonTimeout(), -5);
    i.SetBalloonTitle("");
    EXPECT_EQ(i.GetBalloonTitle(), "");

    i.SetBalloonIconType(bitWarning);
    EXPECT_EQ(i.GetBalloonIconType(), bitWarning);
    i.SetBalloonIconType(static_cast<TBalloonIconType>(7));
    EXPECT_EQ(i.GetBalloonIconType(), bitNone);

    i.SetBalloonIconType(bitError);
    i.SetIconHandle(0x1234);
    ASSERT_TRUE(i.AddIcon());
    EXPECT_EQ(i.GetBalloonIconType(), bitNone);
    EXPECT_EQ(i.IconData().uFlags & (os::NIF_INFO | os::NIF_STATE), 0u);
}

// ---- "TaskbarCreated" ---------------------------------------------------------------

TEST_F(TrayTest, TaskbarRestartAddsTheIconAgain) {
    MakeIcon();
    // Held by the hook itself: the icon's window still sends it messages as
    // it goes in TearDown, after this body's locals.
    auto broadcastsSeen = std::make_shared<int>(0);
    const std::uint32_t created = TrayIconWinProcList->TaskbarCreatedMsg();
    icon->OnMessage = [broadcastsSeen, created](TWndMessage& m) { *broadcastsSeen += m.Msg == created; };
    sim::ClearNotifyCalls();
    sim::RestartTaskbar();
    sim::Flush();
    const auto calls = sim::NotifyCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].action, D);
    EXPECT_FALSE(calls[0].succeeded);
    EXPECT_EQ(calls[1].action, A);
    EXPECT_TRUE(calls[1].succeeded);
    EXPECT_EQ(calls[1].data.hWnd, icon->Handle());
    EXPECT_EQ(calls[1].data.uFlags, 7u);
    EXPECT_TRUE(sim::HasTrayIcon(icon->Handle(), 1));
    EXPECT_EQ(*broadcastsSeen, 1);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

// A DPI change broadcasts "TaskbarCreated" with the icon still shown: the
// icon is deleted first so that the add goes through.
TEST_F(TrayTest, DpiChangeBroadcastKeepsTheIcon) {
    MakeIcon();
    sim::ClearNotifyCalls();
    sim::ChangeDpi();
    sim::Flush();
    EXPECT_EQ(Actions(), (std::vector<std::uint32_t>{D, A}));
    EXPECT_TRUE(sim::NotifyCalls().at(1).succeeded);
    EXPECT_TRUE(icon->Added());
    EXPECT_EQ(sim::TrayIcons().size(), 1u);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(TrayTest, BroadcastWhileHiddenAddsNothing) {
    MakeIcon();
    icon->DeleteIcon();
    sim::ClearNotifyCalls();
    sim::RestartTaskbar();
    sim::Flush();
    EXPECT_TRUE(sim::NotifyCalls().empty());
    EXPECT_FALSE(icon->Added());
}

}  // namespace

namespace {

TEST_F(TrayTest, AHiddenWindowThatCannotBeCreatedIsTriedAgainAtTheNextUse) {
    MakeIcon(false);
    sim::FailCreateWindow(1);
    EXPECT_EQ(icon->GetHandle(), 0u);
    EXPECT_EQ(icon->ToolTipStyle()->TrayWindow(), 0u);
    const os::Handle window = icon->GetHandle();
    EXPECT_NE(window, 0u);
    EXPECT_EQ(icon->ToolTipStyle()->TrayWindow(), window);
    EXPECT_TRUE(icon->AddIcon());
    EXPECT_TRUE(sim::HasTrayIcon(window, 1));
}

// The entry's poller cannot start: the error is reported, the inside mark
// stays, and the icon object still goes without starting a thread.
TEST_F(TrayTest, APollerThatCannotStartIsReportedAndLeftBehindQuietly) {
    MakeIcon();
    sim::FailCreateThread(-1);
    MoveOver(100, 700);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_TRUE(icon->ToolTipStyle()->InState(tmsMouseInside));
    EXPECT_TRUE(Take().empty());
    icon.reset();
    sim::FailCreateThread(0);
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_EQ(TrayIconWinProcList, nullptr);
}

}  // namespace
