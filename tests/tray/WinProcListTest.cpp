// The dispatch list, the tray window class and the window procedure.
#include "TrayFixture.h"

namespace {

// The first icon object's constructor creates the list and registers the window class, and the
// last destructor undoes both, so the checks run through zero, one, two, one, zero and again one
// live object.
TEST_F(SimTest, ListLivesExactlyWhileIconObjectsDo) {
    EXPECT_EQ(TrayIconWinProcList, nullptr);
    auto a = std::make_unique<TTaskTrayIcon>();
    ASSERT_NE(TrayIconWinProcList, nullptr);
    auto* first = TrayIconWinProcList;
    const std::uint32_t msg = first->TaskbarCreatedMsg();
    // RegisterWindowMessage gives the same number for the same string throughout a session, so
    // asking again yields the value to compare with.
    EXPECT_EQ(msg, os::RegisterWindowMessage("TaskbarCreated"));
    EXPECT_TRUE(sim::ClassRegistered(TaskTrayClassName));
    const os::WndClass wc = sim::RegisteredClass(TaskTrayClassName);
    EXPECT_EQ(wc.style, 0u);
    EXPECT_EQ(wc.background, 6u);
    EXPECT_EQ(wc.instance, os::ModuleInstance());
    EXPECT_NE(wc.icon, 0u);
    EXPECT_EQ(wc.cursor, os::LoadCursor(0, os::IDC_ARROW));

    auto b = std::make_unique<TTaskTrayIcon>();
    EXPECT_EQ(TrayIconWinProcList, first);
    EXPECT_EQ(first->Count(), 2);

    a.reset();
    EXPECT_EQ(TrayIconWinProcList, first);
    // With the first entry removed, the remaining one moves down to index 0.
    EXPECT_EQ(first->Items(0), b.get());
    EXPECT_TRUE(sim::ClassRegistered(TaskTrayClassName));

    b.reset();
    EXPECT_EQ(TrayIconWinProcList, nullptr);
    EXPECT_FALSE(sim::ClassRegistered(TaskTrayClassName));

    // A third object after full teardown shows that the list and the class can both be set up
    // again in the same process.
    TTaskTrayIcon c;
    ASSERT_NE(TrayIconWinProcList, nullptr);
    EXPECT_EQ(TrayIconWinProcList->Count(), 1);
    EXPECT_TRUE(sim::ClassRegistered(TaskTrayClassName));
}

TEST_F(SimTest, UnregisteringTwiceChangesNothing) {
    TTaskTrayIcon a, b;
    UnregisterTrayIcon(&a);
    // The second object keeps the list alive, so the repeated call runs against an existing list
    // that no longer holds this entry; the count must stay at 1.
    UnregisterTrayIcon(&a);
    ASSERT_NE(TrayIconWinProcList, nullptr);
    EXPECT_EQ(TrayIconWinProcList->Count(), 1);
    RegisterTrayIcon(&a);      // back, so that its destructor finds it
}

TEST_F(SimTest, WithoutIconObjectsEveryMessageGetsDefaultProcessing) {
    // There is no list here, so the procedure has to cope with a null TrayIconWinProcList. Default
    // processing answers this message with nonzero, which tells it apart from a plain 0.
    EXPECT_EQ(TrayWndProc(0x999, os::WM_QUERYENDSESSION, 0, 0), os::DefWindowProc(0x999, os::WM_QUERYENDSESSION, 0, 0));
    EXPECT_EQ(TrayWndProc(0x999, WM_TRAYNOTIFY, 1, 512), 0);
}

TEST_F(TrayTest, MessageReachesOnlyTheOwnerOfItsWindow) {
    TTaskTrayIcon first;
    // Creates the window, so that two windows of the class share one procedure and the choice
    // between them is really tested.
    first.GetHandle();
    int firstSeen = 0;
    first.OnMessage = [&](TWndMessage&) { ++firstSeen; };
    MakeIcon();
    Shell(os::WM_RBUTTONDOWN);
    EXPECT_EQ(firstSeen, 0);
    EXPECT_EQ(Take(), (std::vector<Seen>{Tray(516)}));
}

TEST_F(TrayTest, WindowOfTheClassThatNoEntryStoresGetsDefaultProcessing) {
    MakeIcon();
    // Being of the same class, this window runs the same procedure, but its handle matches no
    // entry in the list.
    const os::Handle stray = os::CreateWindowEx(os::WS_EX_TOOLWINDOW, TaskTrayClassName, "", os::WS_POPUP, 0, 0, 0, 0,
                                                0, 0, os::ModuleInstance());
    ASSERT_NE(stray, 0u);
    EXPECT_EQ(os::SendMessage(stray, os::WM_QUERYENDSESSION, 0, 0), os::DefWindowProc(stray, os::WM_QUERYENDSESSION, 0, 0));
    EXPECT_TRUE(Take().empty());
    os::DestroyWindow(stray);
}

TEST_F(TrayTest, HookAloneDecidesTheResult) {
    MakeIcon();
    // A hook that leaves Result alone yields 0, not the default's nonzero answer: Result starts at
    // 0 and default processing is not added.
    icon->OnMessage = [](TWndMessage&) {};
    EXPECT_EQ(os::SendMessage(icon->Handle(), os::WM_QUERYENDSESSION, 0, 0), 0);
    icon->OnMessage = [](TWndMessage& m) { m.Result = 42; };
    EXPECT_EQ(os::SendMessage(icon->Handle(), os::WM_QUERYENDSESSION, 0, 0), 42);
    icon->OnMessage = nullptr;
    EXPECT_EQ(os::SendMessage(icon->Handle(), os::WM_QUERYENDSESSION, 0, 0),
              os::DefWindowProc(icon->Handle(), os::WM_QUERYENDSESSION, 0, 0));
}

TEST_F(TrayTest, HiddenWindowIsAToolPopupNeverShown) {
    MakeIcon(false);
    EXPECT_EQ(icon->Handle(), 0u);
    const os::Handle h = icon->GetHandle();
    const sim::WindowInfo w = sim::Window(h);
    EXPECT_EQ(w.className, TaskTrayClassName);
    EXPECT_EQ(w.style, os::WS_POPUP);
    EXPECT_EQ(w.exStyle, os::WS_EX_TOOLWINDOW);
    EXPECT_FALSE(w.everShown);
    EXPECT_EQ(icon->ToolTipStyle()->TrayWindow(), h);
    // The window is made on the first request; later requests return the same handle.
    EXPECT_EQ(icon->GetHandle(), h);
}

// An elevated program hears the broadcast only when its window lets it through.
TEST_F(TrayTest, TaskbarCreatedIsLetThroughTheMessageFilter) {
    MakeIcon();
    const auto allows = sim::MessageFilterAllows();
    ASSERT_EQ(allows.size(), 1u);
    EXPECT_EQ(allows[0].first, icon->Handle());
    EXPECT_EQ(allows[0].second, TrayIconWinProcList->TaskbarCreatedMsg());
}

TEST_F(TrayTest, WithoutMessageFilterTheWindowStillWorks) {
    // Has to precede MakeIcon, because the filter is asked while the icon is being set up.
    sim::SetMessageFilterAvailable(false);
    MakeIcon();
    EXPECT_TRUE(sim::MessageFilterAllows().empty());
    EXPECT_TRUE(sim::HasTrayIcon(icon->Handle(), 1));
}

// The re-add after "TaskbarCreated" fails: the error box shows it and the
// exception stops at the window procedure.
TEST_F(TrayTest, ExceptionInWndProcGoesToTheDefaultErrorReport) {
    MakeIcon();
    // Set only after MakeIcon, so the first add succeeds and the failure hits the re-add.
    sim::FailNotifyIcon(os::E_FAIL_, 2);
    sim::RestartTaskbar();
    sim::Flush();
    const auto boxes = sim::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "タスクトレイにアイコンを登録できません。");
    // After the failed re-add the object must not go on claiming an icon that the shell doesn't
    // hold.
    EXPECT_FALSE(icon->Added());
}

}  // namespace
