// The application object, forms, messages, and the mouse and screen objects.
#include <memory>
#include <string>
#include <vector>

#include "runtime/ExtCtrls.h"
#include "support/SimFixture.h"

namespace {

using ApplicationTest = SimTest;

// A window of the test's own whose procedure logs what arrives.
std::vector<std::string> g_log;
os::Handle g_window = 0;

// Names messages by letter, WM_APP being A, and logs "A<" on entry and ">A" on exit, so nested
// delivery shows as brackets within brackets. Messages below WM_APP, such as those of window
// creation, go to DefWindowProc unlogged.
os::LResult LoggingProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (msg < os::WM_APP) return os::DefWindowProc(hwnd, msg, wParam, lParam);
    const std::string name(1, static_cast<char>('A' + (msg - os::WM_APP)));
    g_log.push_back(name + "<");
    if (name == "A") {
        os::PostMessage(hwnd, os::WM_APP + 4, 0, 0);   // E: after everything already queued
        os::SendMessage(hwnd, os::WM_APP + 3, 0, 0);   // D: at once, nested
    }
    if (name == "D") os::SendMessage(hwnd, os::WM_APP + 5, 0, 0);   // F: nested one deeper
    g_log.push_back(">" + name);
    return 0;
}

TEST_F(ApplicationTest, SendNestsAndPostKeepsOrder) {
    os::WndClass wc;
    wc.proc = &LoggingProc;
    wc.className = "LogWindow";
    ASSERT_TRUE(os::RegisterClass(wc));
    g_window = os::CreateWindowEx(0, "LogWindow", "", os::WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    g_log.clear();
    for (std::uint32_t i = 0; i < 3; ++i) os::PostMessage(g_window, os::WM_APP + i, 0, 0);
    EXPECT_TRUE(g_log.empty());
    Application->ProcessMessages();
    // A posts E behind the waiting B and C, then sends D, which sends F; both sends finish before
    // A does. So F closes inside D, D inside A, and E comes last.
    EXPECT_EQ(g_log, (std::vector<std::string>{"A<", "D<", "F<", ">F", ">D", ">A", "B<", ">B", "C<", ">C", "E<", ">E"}));
}

TEST_F(ApplicationTest, TitleExeNameAndIconComeFromTheModule) {
    EXPECT_EQ(Application->ExeName(), "C:\\Program Files\\Pointrix\\Pointrix.exe");
    EXPECT_EQ(Application->Title, "Pointrix");
    EXPECT_FALSE(Application->Icon()->Empty());
    EXPECT_EQ(Application->Icon()->ResourceName(), "MAINICON");
    // Before anything else could load a DLL.
    EXPECT_TRUE(sim::DllSearchRestricted());
    EXPECT_FALSE(sim::Window(Application->Handle()).visible);
    // The runtime gives back its icons when it shuts down. It is started again so that Application
    // exists for what follows the test.
    DoneRuntime();
    EXPECT_EQ(sim::LiveIcons(), 0);
    InitRuntime();
}

TEST_F(ApplicationTest, AFailedCursorReadRaisesTheSystemErrorText) {
    // One read fails; the read after the catch then works.
    sim::FailCursorReads(os::ERROR_ACCESS_DENIED_, 1);
    try {
        Mouse->CursorPos();
        FAIL() << "no error";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, os::ERROR_ACCESS_DENIED_);
        EXPECT_EQ(e.Message(), "システムエラー。コード：5.\r\n" + os::SystemErrorText(5));
    }
    sim::MoveCursor(3, 4);
    EXPECT_EQ(Mouse->CursorPos(), (os::Point{3, 4}));
}

// A move refused while another desktop has the input is told to the caller
// like a refused read; any other failed move stays silent, as it always was.
TEST_F(ApplicationTest, OnlyARefusedMoveRaises) {
    sim::MoveCursor(5, 6);
    sim::FailCursorMoves(os::ERROR_ACCESS_DENIED_, 1);
    try {
        Mouse->SetCursorPos({7, 8});
        FAIL() << "no error";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode, os::ERROR_ACCESS_DENIED_);
    }
    EXPECT_EQ(sim::Cursor(), (os::Point{5, 6}));
    sim::FailCursorMoves(os::ERROR_INVALID_WINDOW_HANDLE_, 1);
    EXPECT_NO_THROW(Mouse->SetCursorPos({7, 8}));
    Mouse->SetCursorPos({9, 10});
    EXPECT_EQ(sim::Cursor(), (os::Point{9, 10}));
}

// What ends the program from outside reaches the application from any of
// its windows, once; a cancelled end and the query change nothing.
TEST_F(ApplicationTest, AnEndMessageRunsTheEventOnceAndEndsTheLoop) {
    struct Row {
        const char* name;
        std::uint32_t msg;
        os::WParam wParam;
        bool ends;
    };
    const Row rows[] = {
        {"session ends", os::WM_ENDSESSION, 1, true},
        {"session end cancelled", os::WM_ENDSESSION, 0, false},
        {"close", os::WM_CLOSE, 0, true},
        {"query", os::WM_QUERYENDSESSION, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row that ends the program would leave Terminated set for the next, so each row gets a
        // new runtime. Shutting down comes before the simulator is reset, and starting after it,
        // since the runtime's windows live in the simulator.
        DoneRuntime();
        sim::Reset();
        InitRuntime();
        int calls = 0;
        Application->OnEndSession = [&calls](TObject*) {
            ++calls;
            // The throw must neither stop the program from ending nor raise a box; the box count
            // at the end of the loop would show one.
            throw Exception("nobody reads this");
        };
        // The message goes to each window in turn, yet the event runs once.
        for (const sim::WindowInfo& w : sim::Windows()) os::SendMessage(w.hwnd, row.msg, row.wParam, 0);
        EXPECT_EQ(calls, row.ends ? 1 : 0);
        EXPECT_EQ(Application->Terminated(), row.ends);
        EXPECT_EQ(Application->EndingFromOutside(), row.ends);
        // WM_CLOSE here ends the program without destroying the window it was sent to.
        for (const sim::WindowInfo& w : sim::Windows()) EXPECT_TRUE(os::IsWindow(w.hwnd)) << w.className;
        // Once it ends, no failure raises a box any more.
        try {
            throw Exception("late");
        } catch (...) {
            Application->HandleException(nullptr);
        }
        // In the rows that do not end, the one box is that of the late exception.
        EXPECT_EQ(sim::MessageBoxes().size(), row.ends ? 0u : 1u);
    }
}

TEST_F(ApplicationTest, ScreenSizeIsFetchedAnew) {
    sim::SetScreenSize(800, 600);
    EXPECT_EQ(Screen->Width(), 800);
    // A size remembered from the first read would fail here.
    sim::SetScreenSize(1920, 1080);
    EXPECT_EQ(Screen->Width(), 1920);
    EXPECT_EQ(Screen->Height(), 1080);
}

TEST_F(ApplicationTest, MinimizeAndRestoreTellTheirHandlers) {
    std::vector<std::string> log;
    // The sender must be the application itself, or the log gets "?".
    Application->OnMinimize = [&](TObject* s) { log.push_back(s == Application ? "min" : "?"); };
    Application->OnRestore = [&](TObject* s) { log.push_back(s == Application ? "restore" : "?"); };
    os::SendMessage(Application->Handle(), os::WM_SYSCOMMAND, os::SC_MINIMIZE, 0);
    EXPECT_TRUE(os::IsIconic(Application->Handle()));
    os::SendMessage(Application->Handle(), os::WM_SYSCOMMAND, os::SC_RESTORE, 0);
    EXPECT_FALSE(os::IsIconic(Application->Handle()));
    EXPECT_EQ(log, (std::vector<std::string>{"min", "restore"}));
}

// A handler that clears or replaces itself still runs to its end with its
// captures alive: the application calls through a copy.
struct SelfReplacingCase {
    const char* name;
    bool restore;
    bool replace;   // else cleared
};

class SelfReplacingHandler : public ApplicationTest, public ::testing::WithParamInterface<SelfReplacingCase> {};

// Outside the handler: nothing but its token is read from it once it has
// cleared itself.
struct {
    // Points at the event under test, through which the handler overwrites itself while running.
    TNotifyEvent* slot;
    bool replace;
    bool aliveAfter;
} g_self;

TEST_P(SelfReplacingHandler, KeepsItsCapturesForTheWholeCall) {
    const SelfReplacingCase& c = GetParam();
    g_self = {c.restore ? &Application->OnRestore : &Application->OnMinimize, c.replace, false};
    auto token = std::make_shared<int>(0);
    *g_self.slot = [token](TObject*) {
        // Held on the stack and not in the capture, so it can be asked after the captures are
        // gone. It watches the token without keeping it alive.
        const std::weak_ptr<int> mine = token;
        if (g_self.replace)
            *g_self.slot = [](TObject*) {};
        else
            *g_self.slot = nullptr;
        // If the call went straight through the slot, the assignment above would have destroyed
        // the token and this would be false.
        g_self.aliveAfter = !mine.expired();
    };
    // From here the handler alone keeps the token; a reference left in the test would keep it
    // alive and the check could not fail.
    token.reset();
    c.restore ? Application->Restore() : Application->Minimize();
    EXPECT_TRUE(g_self.aliveAfter);
}

INSTANTIATE_TEST_SUITE_P(Runtime, SelfReplacingHandler,
                         ::testing::Values(SelfReplacingCase{"MinimizeCleared", false, false},
                                           SelfReplacingCase{"MinimizeReplaced", false, true},
                                           SelfReplacingCase{"RestoreCleared", true, false},
                                           SelfReplacingCase{"RestoreReplaced", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A form as a form resource builds it: a timer and a component that may fail
// to finish loading.
struct Loadable : TComponent {
    using TComponent::TComponent;
    // Static, because the part is built inside the form's constructor, before a test can reach it.
    // FormTest clears it afterwards.
    static inline bool fail = false;
    void Loaded() override {
        TComponent::Loaded();
        if (fail) throw Exception("読み込めません");
    }
};

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* owner) : TForm(owner) {
        // Parts created from here on are in the loading state until EndLoading, which calls their
        // Loaded. An exception from there leaves the constructor, so CreateForm has no form to
        // hand out.
        BeginLoading();
        timer = new TTimer(this);
        // Off, so that a test that wants ticks has to switch them on.
        timer->SetEnabled(false);
        part = new Loadable(this);
        loadingDuringBuild = part->IsLoading();
        // Set in the constructor because CreateForm fires it before it returns.
        OnCreate = [this](TObject*) {
            created = true;
            if (failCreate) throw Exception("作成できません");
        };
        EndLoading();
    }
    static inline bool failCreate = false;
    TTimer* timer = nullptr;
    Loadable* part = nullptr;
    bool loadingDuringBuild = false;
    bool created = false;
};

class FormTest : public SimTest {
protected:
    void TearDown() override {
        // The flags are static and would carry over into the next test.
        Loadable::fail = TTestForm::failCreate = false;
        SimTest::TearDown();
    }
};

TEST_F(FormTest, CreateFormLoadsThenCreatesAndStaysHidden) {
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_TRUE(form->loadingDuringBuild);
    EXPECT_FALSE(form->part->IsLoading());
    EXPECT_TRUE(form->created);
    EXPECT_TRUE(form->HandleAllocated());

    Application->ShowMainForm = false;
    // Terminated beforehand, so Run returns without waiting for messages.
    Application->Terminate();
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    for (const sim::WindowInfo& w : sim::Windows()) EXPECT_FALSE(w.everShown) << w.className;
}

TEST_F(FormTest, RunShowsTheMainFormWhenAsked) {
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    form->timer->SetInterval(100);
    // This is what ends Run; the virtual clock then stands at the first tick, 100.
    form->timer->SetOnTimer([](TObject*) { Application->Terminate(); });
    form->timer->SetEnabled(true);
    Application->Run();
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(sim::Window(form->Handle()).visible);
    EXPECT_EQ(sim::Now(), 100u);
}

TEST_F(FormTest, TheFormWindowLeavesSystemCommandsToTheSystem) {
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    // The form must pass this on: the simulator counts the request when the system's default
    // handling gets it.
    os::SendMessage(form->Handle(), os::WM_SYSCOMMAND, os::SC_SCREENSAVE, 0);
    EXPECT_EQ(sim::ScreenSaverRequests(), 1);
}

TEST_F(FormTest, AFailingCreateHandlerIsReportedAndTheFormStays) {
    TTestForm::failCreate = true;
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    // The create handler runs once the form exists, so its failure costs a box and not the form.
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->HandleAllocated());
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "作成できません");
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(FormTest, AFormThatCannotLoadIsReportedAndEndsTheProgram) {
    Loadable::fail = true;
    TTestForm* form = nullptr;
    Application->CreateForm(form);
    // Loading fails inside the constructor, so unlike a failing create handler it leaves no form,
    // nothing owned by Application, and a terminated program.
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_EQ(Application->ComponentCount(), 0);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "読み込めません");
    EXPECT_TRUE(Application->Terminated());
    Application->Run();   // returns at once
}

// Belongs to a class registered straight with os::, so no form's own handling stands between the
// throw and the callback's caller.
os::LResult ThrowingProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (msg == os::WM_APP) throw Exception("窓で失敗");
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(ApplicationTest, AnExceptionLeavingACallbackGoesToTheDefaultReport) {
    os::WndClass wc;
    wc.proc = &ThrowingProc;
    wc.className = "Thrower";
    ASSERT_TRUE(os::RegisterClass(wc));
    const os::Handle hwnd = os::CreateWindowEx(0, "Thrower", "", os::WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
    os::PostMessage(hwnd, os::WM_APP, 0, 0);
    // The exception ends at the callback: it comes out as a box, and Flush returns normally.
    sim::Flush();
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].text, "窓で失敗");
}

}  // namespace
