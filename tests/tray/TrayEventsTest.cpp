// The tray icon component's input: which event each tray message fires,
// popup menus, the shutdown query, the application's minimize and restore,
// and handlers that free the component.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TrayIconFixture.h"

namespace {

// The -1 defaults mean "not passed": {"enter"} equals an event whose handler has just a sender,
// while a mouse event with no shift keys carries shift 0. A move has no button and keeps -1.
struct Event {
    std::string name;
    int button = -1;
    int shift = -1;
    int x = 0, y = 0;
    friend bool operator==(const Event&, const Event&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Event& e) {
        return os << "{" << e.name << " b" << e.button << " s" << e.shift << " " << e.x << "," << e.y << "}";
    }
};

class TrayEvents : public TrayIconTest {
protected:
    // Installs a recorder for each of the eight events. The handlers compare the sender with the
    // fixture's tray at the time they fire, so a test that gets its component from a form has to
    // set tray before events arrive.
    void Record(TTrayIcon& t) {
        auto note = [this](const char* name) {
            return [this, name](TObject* s) {
                EXPECT_EQ(s, tray);
                events.push_back({name});
            };
        };
        auto mouse = [this](const char* name) {
            return [this, name](TObject* s, TMouseButton b, TShiftState shift, int x, int y) {
                EXPECT_EQ(s, tray);
                events.push_back({name, b, shift, x, y});
            };
        };
        t.OnDblClick = note("dblclick");
        t.OnRDblClick = note("rdblclick");
        t.OnMouseEnter = note("enter");
        t.OnMouseExit = note("exit");
        t.OnMouseDown = mouse("down");
        t.OnMouseUp = mouse("up");
        t.OnMouseClick = mouse("click");
        t.OnMouseMove = [this](TObject*, TShiftState shift, int x, int y) { events.push_back({"move", -1, shift, x, y}); };
    }
    // Empties the log as it returns it, so the next call shows just the events fired in between.
    std::vector<Event> Take() { return std::exchange(events, {}); }
    std::vector<Event> events;
};

// ---- the message table ----------------------------------------------------------

struct MessageCase {
    const char* name;
    os::LParam code;
    os::WParam wParam;
    std::vector<Event> fired;   // with the cursor at (300, 700)
};

// TN_MOUSECLICK carries the button in the low byte of wParam: 1 gives mbRight, and 0x302 has the
// low byte 2, so it gives mbMiddle and the 3 above it is ignored. For the plain button messages
// the button follows from the code, not from wParam. A middle double click and an unlisted code
// fire nothing.
const MessageCase kMessages[] = {
    {"Move", os::WM_MOUSEMOVE, 1, {{"move", -1, 0, 300, 700}}},
    {"LeftDown", os::WM_LBUTTONDOWN, 1, {{"down", mbLeft, ssLeft, 300, 700}}},
    {"LeftUp", os::WM_LBUTTONUP, 1, {{"up", mbLeft, ssLeft, 300, 700}}},
    {"LeftDouble", os::WM_LBUTTONDBLCLK, 1, {{"dblclick"}}},
    {"RightDown", os::WM_RBUTTONDOWN, 1, {{"down", mbRight, ssRight, 300, 700}}},
    {"RightUp", os::WM_RBUTTONUP, 1, {{"up", mbRight, ssRight, 300, 700}}},
    {"RightDouble", os::WM_RBUTTONDBLCLK, 1, {{"rdblclick"}}},
    {"MiddleDown", os::WM_MBUTTONDOWN, 1, {{"down", mbMiddle, ssMiddle, 300, 700}}},
    {"MiddleUp", os::WM_MBUTTONUP, 1, {{"up", mbMiddle, ssMiddle, 300, 700}}},
    {"MiddleDouble", os::WM_MBUTTONDBLCLK, 1, {}},
    // The extra button-down after a double click carries -1: handled alike.
    {"ExtraDownAfterDouble", os::WM_LBUTTONDOWN, static_cast<os::WParam>(-1), {{"down", mbLeft, ssLeft, 300, 700}}},
    {"Enter", TN_MOUSEENTER, 0, {{"enter"}}},
    {"Exit", TN_MOUSEEXIT, 0, {{"exit"}}},
    {"ClickRight", TN_MOUSECLICK, 1, {{"click", mbRight, 0, 300, 700}}},
    {"ClickLowByteOnly", TN_MOUSECLICK, 0x302, {{"click", mbMiddle, 0, 300, 700}}},
    {"Unlisted", 0x7777, 1, {}},
};

class MessageTable : public TrayEvents, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(MessageTable, FiresTheEventWithOneCursorRead) {
    Record(Make());
    sim::MoveCursor(300, 700);
    // Counted from here, so reads made while the component was built do not matter. One read per
    // message holds for rows that fire nothing as well, and it means x and y of an event belong to
    // the same moment.
    const auto reads = sim::CursorReadCount();
    TWndMessage m{WM_TRAYNOTIFY, GetParam().wParam, GetParam().code, 0};
    tray->HandleTrayMessage(m);
    EXPECT_EQ(Take(), GetParam().fired);
    EXPECT_EQ(sim::CursorReadCount() - reads, 1u);
    EXPECT_EQ(m.Result, 0);
}

TEST_P(MessageTable, UnassignedEventsLeaveNothingInTheirPlace) {
    Make();
    // The same table with no handler assigned: an empty event has to be skipped, not called, and
    // an unhandled press must not lead to a menu or an error box.
    TWndMessage m{WM_TRAYNOTIFY, GetParam().wParam, GetParam().code, 0};
    tray->HandleTrayMessage(m);
    EXPECT_EQ(m.Result, 0);
    EXPECT_TRUE(sim::Menus().empty());
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, MessageTable, ::testing::ValuesIn(kMessages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayEvents, OtherMessagesFireNothing) {
    Record(Make());
    // The lParam is that of a left button-down on purpose. A handler that looked at lParam without
    // first checking the message id would fire "down" here.
    TWndMessage m{os::WM_TIMER, 1, os::WM_LBUTTONDOWN, 0};
    tray->HandleTrayMessage(m);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(m.Result, 0);
}

TEST_F(TrayEvents, TheShutdownQueryIsAnsweredYesWithOrWithoutEvents) {
    MakeShown();
    // Windows takes 0 as a refusal to end the session, so a component that left this unanswered
    // could hold up the shutdown.
    EXPECT_EQ(os::SendMessage(tray->TaskTrayIcon()->Handle(), os::WM_QUERYENDSESSION, 0, 0), 1);
    Record(*tray);
    EXPECT_EQ(os::SendMessage(tray->TaskTrayIcon()->Handle(), os::WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(Take().empty());
}

TEST_F(TrayEvents, XAndYAreWhereTheCursorIsWhenTheMessageIsHandled) {
    Record(MakeShown());
    os::PostMessage(tray->TaskTrayIcon()->Handle(), WM_TRAYNOTIFY, 1, os::WM_LBUTTONUP);
    // The cursor moves between posting and handling. The event must report (640, 480), the place
    // at handling time, not the one at posting time.
    sim::MoveCursor(640, 480);
    sim::Flush();
    EXPECT_EQ(Take(), (std::vector<Event>{{"up", mbLeft, ssLeft, 640, 480}}));
}

// ---- popup menus -------------------------------------------------------------------

struct PopupCase {
    const char* name;
    std::vector<os::LParam> codes;
    bool leftMenu, rightMenu, autoPopup, removeMenu;
    bool opens;
    std::vector<Event> fired;
};

// An opened menu takes the place of the "down" event, so fired is empty for those rows. Where no
// menu opens, the press is reported like any other.
const PopupCase kPopups[] = {
    {"RightOpensItsMenu", {os::WM_RBUTTONDOWN}, false, true, true, false, true, {}},
    {"LeftOpensItsMenu", {os::WM_LBUTTONDOWN}, true, false, true, false, true, {}},
    {"RightWithoutAutoPopup", {os::WM_RBUTTONDOWN}, false, true, false, false, false, {{"down", mbRight, ssRight, 300, 700}}},
    {"RightWithOnlyALeftMenu", {os::WM_RBUTTONDOWN}, true, false, true, false, false, {{"down", mbRight, ssRight, 300, 700}}},
    {"LeftWithoutAMenu", {os::WM_LBUTTONDOWN}, false, true, true, false, false, {{"down", mbLeft, ssLeft, 300, 700}}},
    {"MiddleNeverOpensOne", {os::WM_MBUTTONDOWN}, true, true, true, false, false, {{"down", mbMiddle, ssMiddle, 300, 700}}},
    {"RightAfterTheMenuWasRemoved", {os::WM_RBUTTONDOWN}, false, true, true, true, false, {{"down", mbRight, ssRight, 300, 700}}},
    // The button-up that follows the popup still fires its own event.
    {"UpAfterThePopup", {os::WM_RBUTTONDOWN, os::WM_RBUTTONUP}, false, true, true, false, true, {{"up", mbRight, ssRight, 300, 700}}},
};

class Popup : public TrayEvents, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(Popup, OpensInsteadOfTheButtonDown) {
    const PopupCase& c = GetParam();
    TTrayForm& form = MakeForm([&c](TTrayForm& f) {
        // The menu has an item in each row, so when nothing opens the row's settings are the
        // reason and not an empty menu.
        f.Menu->Items()->Add(new TMenuItem(&f));
        if (c.leftMenu) f.Tray->SetLButtonPopupMenu(f.Menu);
        if (c.rightMenu) f.Tray->SetRButtonPopupMenu(f.Menu);
        f.Tray->SetAutoPopup(c.autoPopup);
    });
    tray = form.Tray;
    Record(*tray);
    // The menu goes while the component is still set to use it. The component has to let go of it,
    // and the next press then counts as one without a menu.
    if (c.removeMenu) delete form.Menu;
    sim::MoveCursor(300, 700);
    for (os::LParam code : c.codes) Shell(*tray, code);
    const auto menus = sim::Menus();
    ASSERT_EQ(menus.size(), c.opens ? 1u : 0u);
    if (c.opens) {
        EXPECT_EQ(menus[0].x, 300);
        EXPECT_EQ(menus[0].y, 700);
        // Reached just for rows that open a menu, and none of those removes it, so form.Menu is
        // still alive here.
        EXPECT_EQ(form.Menu->PopupComponent, tray);
    }
    EXPECT_EQ(Take(), c.fired);
    tray = nullptr;   // the form frees it
}

// Before the menu: the application window comes to the foreground, then the
// messages already waiting run.
TEST_F(TrayEvents, ThePopupFirstBringsTheApplicationForwardAndRunsWaitingMessages) {
    TTrayForm& form = MakeForm([](TTrayForm& f) {
        f.Menu->Items()->Add(new TMenuItem(&f));
        f.Tray->SetRButtonPopupMenu(f.Menu);
    });
    tray = form.Tray;
    Record(*tray);
    std::vector<os::Handle> foregroundAtPopup;
    std::vector<Event> eventsAtPopup;
    // The order can be seen only from inside the popup: after Flush both the foreground call and
    // the exit event would be there whichever came first. The responder therefore takes its copies
    // while the menu is open and returns 0, no command chosen.
    sim::SetMenuResponder([&](const sim::MenuCall&) -> std::uint32_t {
        for (const auto& call : sim::ForegroundCalls()) foregroundAtPopup.push_back(call.hwnd);
        eventsAtPopup = events;
        return 0;
    });
    sim::MoveCursor(300, 700);
    os::PostMessage(tray->TaskTrayIcon()->Handle(), WM_TRAYNOTIFY, 1, os::WM_RBUTTONDOWN);
    // Posted behind the press, so it is still waiting when the press is handled. It has to run
    // before the menu opens, which puts "exit" into the copied events.
    os::PostMessage(tray->TaskTrayIcon()->Handle(), WM_TRAYNOTIFY, 1, TN_MOUSEEXIT);
    sim::Flush();
    // The responder refers to locals of this test, so it is removed before they go.
    sim::SetMenuResponder(nullptr);
    ASSERT_EQ(sim::Menus().size(), 1u);
    ASSERT_FALSE(foregroundAtPopup.empty());
    EXPECT_EQ(foregroundAtPopup.front(), Application->Handle());
    EXPECT_EQ(eventsAtPopup, (std::vector<Event>{{"exit"}}));
    tray = nullptr;
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, Popup, ::testing::ValuesIn(kPopups),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- order against the lower layer's own notifications ---------------------------------

TEST_F(TrayEvents, EntryComesBeforeItsMoveAndAnImmediateClickBeforeItsUp) {
    Record(MakeShown());
    // With checking off, the click is reported during the button-up itself, and its event comes
    // before "up". A single WM_MOUSEMOVE gives two events in the same way: first the entry it
    // reveals, then the move.
    tray->SetCheckSingleDoubleClick(false);
    sim::MoveCursor(1000, 750);
    Shell(*tray, os::WM_MOUSEMOVE);
    Shell(*tray, os::WM_LBUTTONDOWN);
    Shell(*tray, os::WM_LBUTTONUP);
    EXPECT_EQ(Take(), (std::vector<Event>{{"enter"},
                                          {"move", -1, 0, 1000, 750},
                                          {"down", mbLeft, ssLeft, 1000, 750},
                                          {"click", mbLeft, 0, 1000, 750},
                                          {"up", mbLeft, ssLeft, 1000, 750}}));
}

TEST_F(TrayEvents, WithDoubleClickCheckingTheClickComesAfterTheDoubleClickTime) {
    // Checking is on without being set here. The press and release are reported at once, but the
    // click waits until no second press can turn it into a double click. It still names the right
    // button when it comes.
    Record(MakeShown());
    sim::SetDoubleClickTime(500);
    sim::MoveCursor(1000, 750);
    Shell(*tray, os::WM_RBUTTONDOWN);
    Shell(*tray, os::WM_RBUTTONUP);
    EXPECT_EQ(Take(), (std::vector<Event>{{"down", mbRight, ssRight, 1000, 750}, {"up", mbRight, ssRight, 1000, 750}}));
    // Exactly the double-click time set above: the click is due at its end, not some time after
    // it.
    sim::Run(500);
    EXPECT_EQ(Take(), (std::vector<Event>{{"click", mbRight, 0, 1000, 750}}));
}

// ---- the application's minimize and restore ----------------------------------------------

TEST_F(TrayEvents, MinimizedIconComesWithTheMinimizeAndGoesWithTheRestore) {
    std::vector<std::string> calls;
    // Both handlers are assigned before the component exists, so it finds them there and has to go
    // on calling them from its own. The recorded text notes whether the icon was there at the
    // call, which fixes the order of the two.
    Application->OnMinimize = [&](TObject* s) {
        EXPECT_EQ(s, Application);
        calls.push_back(sim::TrayIcons().empty() ? "old minimize, no icon" : "old minimize, icon");
    };
    Application->OnRestore = [&](TObject*) {
        calls.push_back(sim::TrayIcons().empty() ? "old restore, no icon" : "old restore, icon");
    };
    TTrayForm& form = MakeForm([](TTrayForm& f) {
        f.Tray->SetMinimized(true);
        f.Tray->SetHideOnTaskBar(true);
    });
    // Minimized ties the icon to the minimized state of the application, so none shows yet
    // although the component is visible.
    EXPECT_TRUE(sim::TrayIcons().empty());

    Application->Minimize();
    EXPECT_EQ(sim::TrayIcons().size(), 1u);
    EXPECT_FALSE(sim::Window(Application->Handle()).visible);   // off the taskbar

    Application->Restore();
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::ForegroundWindow(), form.Handle());
    // The earlier handler runs first in both directions: before the icon is added on minimize, and
    // before it is removed on restore.
    EXPECT_EQ(calls, (std::vector<std::string>{"old minimize, no icon", "old restore, icon"}));
}

TEST_F(TrayEvents, MinimizeWhileInvisibleOnlyCallsTheHandlerThatWasThere) {
    int oldCalls = 0;
    Application->OnMinimize = [&](TObject*) { ++oldCalls; };
    MakeForm([](TTrayForm& f) {
        f.Tray->SetVisible(false);
        f.Tray->SetMinimized(true);
        f.Tray->SetHideOnTaskBar(true);
    });
    Application->Minimize();
    EXPECT_EQ(oldCalls, 1);
    EXPECT_TRUE(sim::TrayIcons().empty());
    // HideOnTaskBar has no effect either while the component is invisible. Taking the window off
    // the taskbar without an icon would leave the user no way back to it.
    EXPECT_TRUE(sim::Window(Application->Handle()).visible);
}

// ---- handlers that free the component ------------------------------------------------------

// Runs under ThreadSanitizer too: the hover poller takes part.
class ThreadTsanTrayIcon : public TrayEvents {
protected:
    // Over the icon, then away: the poller's next check reports the exit.
    void HoverAndLeave() {
        sim::MoveCursor(1013, 757);
        Shell(*tray, os::WM_MOUSEMOVE);
        sim::MoveCursor(500, 300);
        sim::Run(300);
    }
    void Click(os::LParam down, os::LParam up) {
        sim::MoveCursor(1013, 757);
        Shell(*tray, down);
        if (tray) Shell(*tray, up);   // a menu's command may have freed it
        // Long enough for a click that waits out the double-click time to be delivered as well.
        sim::Run(1000);
    }
    // Frees the component from inside one of its own events. The code that fired the event must
    // not touch the component afterwards. Clearing tray lets later steps, such as the one in
    // Click, see that it has gone.
    void FreeTray(TObject* Sender) {
        EXPECT_EQ(Sender, tray);
        ++freed;
        delete tray;
        tray = nullptr;
    }
    int freed = 0;
};

TEST_F(ThreadTsanTrayIcon, AnExitHandlerFreesTheComponent) {
    MakeShown().OnMouseExit = [this](TObject* s) { FreeTray(s); };
    HoverAndLeave();
    sim::Run(500);
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::LiveThreads(), 0);   // the poller ended and freed itself
    // The list is empty again, so nothing in it still points to the freed component.
    EXPECT_EQ(TrayIconWinProcList, nullptr);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

// The animation's step and the poller's check are handed over together;
// freeing the component from the check waits for the animation thread, whose
// step must still be run (and dropped) meanwhile.
TEST_F(ThreadTsanTrayIcon, AnExitHandlerFreesTheComponentWhileItAnimates) {
    MakeShown().OnMouseExit = [this](TObject* s) { FreeTray(s); };
    sim::MoveCursor(1013, 757);
    Shell(*tray, os::WM_MOUSEMOVE);
    // Started after the poller, on its grid: at 100 ms the poller's check
    // is handed over first and the animation's step right after it.
    tray->SetInterval(50);
    sim::MoveCursor(500, 300);
    sim::Run(500);
    EXPECT_EQ(freed, 1);
    // Covers the poller and the animation thread. If the free waited without running the pending
    // step, the main thread and the animation thread would wait for each other.
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

struct ClickFree {
    const char* name;
    // True delivers the click later, from a timer. False delivers it inside the handling of the
    // button-up, before the component's own "up" event, so the component goes while that message
    // still has work left.
    bool checkSingleDoubleClick;
};

class ClickHandlerFrees : public ThreadTsanTrayIcon, public ::testing::WithParamInterface<ClickFree> {};

TEST_P(ClickHandlerFrees, TheComponent) {
    MakeShown().SetCheckSingleDoubleClick(GetParam().checkSingleDoubleClick);
    tray->OnMouseClick = [this](TObject* s, TMouseButton, TShiftState, int, int) { FreeTray(s); };
    Click(os::WM_LBUTTONDOWN, os::WM_LBUTTONUP);
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, ClickHandlerFrees,
                         ::testing::Values(ClickFree{"FromTheClickTimer", true}, ClickFree{"FromTheButtonUp", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadTsanTrayIcon, AMenuCommandFreesTheComponent) {
    TTrayForm& form = MakeForm([](TTrayForm& f) { f.Tray->SetRButtonPopupMenu(f.Menu); });
    tray = form.Tray;
    auto* item = new TMenuItem(&form);
    item->Caption = "free";
    // Does not use FreeTray, which expects the component as sender; here the sender is the menu
    // item.
    item->OnClick = [this](TObject*) {
        ++freed;
        delete tray;
        tray = nullptr;
    };
    form.Menu->Items()->Add(item);
    // Answers the popup with the item's command, as if the user had picked it. The component is
    // thus freed while its button-down is still being handled, and Click then leaves out the
    // button-up.
    sim::SetMenuResponder([item](const sim::MenuCall&) { return item->Command(); });
    HoverAndLeave();   // the poller exists and has suspended itself
    Click(os::WM_RBUTTONDOWN, os::WM_RBUTTONUP);
    sim::SetMenuResponder(nullptr);
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

// The handler that ends the program: the loop returns and the form, with the
// component and its poller, goes at the end.
TEST_F(ThreadTsanTrayIcon, AnExitHandlerEndsTheProgram) {
    TTrayForm& form = MakeForm();
    tray = form.Tray;
    // Nothing is freed in the handler. The component lives on until the form is deleted after Run
    // has returned, and its poller has to end then, without a message loop running.
    tray->OnMouseExit = [](TObject*) { Application->Terminate(); };
    sim::MoveCursor(1013, 757);
    Shell(*tray, os::WM_MOUSEMOVE);
    sim::MoveCursor(500, 300);
    // No sim::Run here: the application's own loop has to deliver the poller's exit check, and
    // that check leads to Terminate.
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    delete &form;
    tray = nullptr;
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::LiveThreads(), 0);
}

TEST_F(ThreadTsanTrayIcon, AnExitHandlerFreesTheWholeForm) {
    TTrayForm& form = MakeForm();
    tray = form.Tray;
    TTrayForm* owner = &form;
    // Deleting the form deletes the component it owns, so both pointers are cleared. This goes
    // further than FreeTray: the window and the menu disappear under the running event too.
    tray->OnMouseExit = [this, &owner](TObject*) {
        ++freed;
        delete owner;
        owner = nullptr;
        tray = nullptr;
    };
    HoverAndLeave();
    sim::Run(500);
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_EQ(sim::LiveThreads(), 0);
}

// A message run while the popup waits frees the component: no menu opens.
TEST_F(ThreadTsanTrayIcon, AComponentFreedBeforeItsPopupOpensNoMenu) {
    TTrayForm& form = MakeForm([](TTrayForm& f) {
        f.Menu->Items()->Add(new TMenuItem(&f));
        f.Tray->SetRButtonPopupMenu(f.Menu);
    });
    tray = form.Tray;
    tray->OnMouseExit = [this](TObject* s) { FreeTray(s); };
    os::PostMessage(tray->TaskTrayIcon()->Handle(), WM_TRAYNOTIFY, 1, os::WM_RBUTTONDOWN);
    // Waits behind the press. The popup code runs it before opening the menu, and its handler
    // frees the component. The popup code must notice this when it gets back.
    os::PostMessage(tray->TaskTrayIcon()->Handle(), WM_TRAYNOTIFY, 1, TN_MOUSEEXIT);
    sim::Flush();
    EXPECT_EQ(freed, 1);
    // The form and its menu are still alive, so no menu opens because the component is gone and
    // not for want of one.
    EXPECT_TRUE(sim::Menus().empty());
    EXPECT_TRUE(sim::TrayIcons().empty());
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

struct OldHandlerCase {
    const char* name;
    bool restore;
};

class OldHandlerFrees : public ThreadTsanTrayIcon, public ::testing::WithParamInterface<OldHandlerCase> {};

// The application's own handler, called first, frees the component: the
// hook does nothing more, and the application keeps its own handler.
TEST_P(OldHandlerFrees, TheComponent) {
    const bool restore = GetParam().restore;
    bool armed = false;
    int oldCalls = 0;
    (restore ? Application->OnRestore : Application->OnMinimize) = [this, &armed, &oldCalls](TObject*) {
        ++oldCalls;
        // Frees nothing during the set-up, and nothing once the component has gone. The later call
        // at the end of the test is just counted.
        if (!armed || !tray) return;
        ++freed;
        // tray is null before the destructor starts, so whatever runs during the free already sees
        // no component.
        delete std::exchange(tray, nullptr);
    };
    MakeShown().SetMinimized(true);
    tray->SetHideOnTaskBar(true);
    // A restore needs something to undo: the application is minimized first, so the icon is there
    // when the handler frees the component.
    if (restore) {
        Application->Minimize();
        ASSERT_EQ(sim::TrayIcons().size(), 1u);
    }
    armed = true;
    restore ? Application->Restore() : Application->Minimize();
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(sim::TrayIcons().empty());
    // Applies to minimize alone: with HideOnTaskBar set, the hook would go on to hide the window
    // after the handler, and it must not once the component is gone.
    if (!restore) {
        EXPECT_TRUE(sim::Window(Application->Handle()).visible);   // not taken off the taskbar
    }
    EXPECT_TRUE(sim::MessageBoxes().empty());
    // Repeats the same action without a component. The first call brought oldCalls to 1 and freed
    // the component; this one brings it to 2, which shows that the application's own handler is in
    // place again.
    restore ? Application->Restore() : Application->Minimize();
    EXPECT_EQ(oldCalls, 2);
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, OldHandlerFrees,
                         ::testing::Values(OldHandlerCase{"Minimize", false}, OldHandlerCase{"Restore", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
