#include "runtime/Forms.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/ExtCtrls.h"
#include "runtime/Internal.h"
#include "runtime/Menus.h"

TApplication* Application = nullptr;
TMouse* Mouse = nullptr;
TScreen* Screen = nullptr;

namespace {

const char* const kApplicationClass = "TApplication";
// Live form windows, and the form whose window is being created (its first
// messages come before CreateWindowEx returns the handle).
std::vector<std::pair<os::Handle, TForm*>> g_forms;
TForm* g_creatingForm = nullptr;

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

void ReportCallbackException() { rt::ReportException(nullptr); }

// What the runtime's other files need of the application, without a way
// back into this file.
void ReportToApplication(TObject* sender) {
    if (Application) Application->HandleException(sender);
}

}  // namespace

// ---- TForm -----------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TComponent(AOwner) {}

TForm::~TForm() {
    if (FHandle) {
        const os::Handle hwnd = FHandle;
        FHandle = 0;
        // The last messages of the window find no half-destroyed form.
        g_forms.erase(std::remove_if(g_forms.begin(), g_forms.end(), [hwnd](const auto& p) { return p.first == hwnd; }),
                      g_forms.end());
        os::DestroyWindow(hwnd);
    }
}

os::Handle TForm::CreateHandle() {
    rt::EnsureClass(ClassName(), &WindowProc<&TForm::StaticWndProc>);
    g_creatingForm = this;
    const os::Handle hwnd = os::CreateWindowEx(0, ClassName(), Caption, os::WS_POPUP, 0, 0, 0, 0,
                                               Application ? Application->Handle() : 0, 0, os::ModuleInstance());
    g_creatingForm = nullptr;
    if (!hwnd) RaiseLastOSError();
    FHandle = hwnd;
    if (std::none_of(g_forms.begin(), g_forms.end(), [hwnd](const auto& p) { return p.first == hwnd; }))
        g_forms.emplace_back(hwnd, this);
    return FHandle;
}

void TForm::BeginLoading() { SetLoading(true); }

void TForm::EndLoading() {
    // A component that fails to finish loading fails the form, as a broken
    // form resource would; CreateForm reports it.
    for (int i = 0; i < ComponentCount(); ++i)
        if (Components(i)->IsLoading()) Components(i)->Loaded();
    Loaded();
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            rt::ReportException(this);
        }
    }
    Handle();
}

os::LResult TForm::WndProc(std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    return os::DefWindowProc(FHandle, msg, wParam, lParam);
}

os::LResult TForm::StaticWndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    TForm* form = nullptr;
    for (const auto& p : g_forms)
        if (p.first == hwnd) form = p.second;
    if (!form && g_creatingForm) {
        form = g_creatingForm;
        form->FHandle = hwnd;
        g_forms.emplace_back(hwnd, form);
    }
    if (!form) return os::DefWindowProc(hwnd, msg, wParam, lParam);
    return form->WndProc(msg, wParam, lParam);
}

void ReportWindowException() noexcept { rt::ReportException(nullptr); }

// ---- TApplication ----------------------------------------------------------------

namespace {
// An exe without the resource simply has no icon.
void LoadMainIcon(TIcon& icon) {
    try {
        icon.LoadFromResourceName("MAINICON");
    } catch (const std::exception&) {
    }
}
}  // namespace

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    Title = BaseName(os::ModuleFileName());
    rt::EnsureClass(kApplicationClass, &WindowProc<&TApplication::StaticWndProc>);
    FHandle = rt::CreateHiddenWindow(kApplicationClass, Title);
    rt::SetWakeWindow(FHandle);
    rt::LinkApplication({FHandle, &ReportToApplication});
    LoadMainIcon(FIcon);
}

TApplication::~TApplication() {
    rt::SetWakeWindow(0);
    rt::LinkApplication({});
    // The forms go first, while the application window still owns them.
    while (ComponentCount() > 0) delete Components(ComponentCount() - 1);
    FMainForm = nullptr;
    if (FHandle) os::DestroyWindow(FHandle);
    FHandle = 0;
}

void TApplication::Initialize() {
    if (FIcon.Empty()) LoadMainIcon(FIcon);
}

void TApplication::Run() {
    if (ShowMainForm && FMainForm) {
        os::ShowWindow(FMainForm->Handle(), os::SW_SHOW);
        FMainForm->FVisible = true;
    }
    while (!FTerminated) {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    }
}

void TApplication::Terminate() {
    // Seen at once by whoever asks; the quit message ends a loop that sits
    // in GetMessage.
    FTerminated = true;
    os::PostQuitMessage(0);
}

void TApplication::ProcessMessages() {
    os::Msg msg;
    while (ProcessMessage(msg, false)) {
    }
    CheckSynchronize();
}

void TApplication::HandleMessage() {
    os::Msg msg;
    ProcessMessage(msg, true);
    CheckSynchronize();
}

bool TApplication::ProcessMessage(os::Msg& msg, bool wait) {
    if (wait) {
        // A failing GetMessage ends the loop rather than spinning on it.
        if (os::GetMessage(msg) <= 0) {
            FTerminated = true;
            return false;
        }
    } else {
        if (!os::PeekMessage(msg)) return false;
        if (msg.message == os::WM_QUIT) {
            // Put back for the loops this one runs inside (a menu's, a box's,
            // the program's own): each of them must see it and end.
            FTerminated = true;
            os::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
    }
    os::TranslateMessage(msg);
    os::DispatchMessage(msg);
    return true;
}

int TApplication::MessageBox(const std::string& Text, const std::string& Caption, std::uint32_t Flags) {
    return os::MessageBox(FHandle, Text, Caption, Flags);
}

std::string TApplication::ExeName() const { return os::ModuleFileName(); }

void TApplication::Minimize() {
    if (!os::IsIconic(FHandle)) os::ShowWindow(FHandle, os::SW_MINIMIZE);
    CallEvent(OnMinimize, this);
}

void TApplication::Restore() {
    if (os::IsIconic(FHandle)) os::ShowWindow(FHandle, os::SW_RESTORE);
    CallEvent(OnRestore, this);
}

bool TApplication::HandleEndMessage(std::uint32_t Msg, os::WParam WParam) {
    if (!IsEndMessage(Msg)) return false;
    if (Msg == os::WM_ENDSESSION && !WParam) return true;
    if (FEndingFromOutside) return true;
    FEndingFromOutside = true;
    try {
        CallEvent(OnEndSession, this);
    } catch (...) {
        // The session is ending: nobody is there to read a report.
    }
    Terminate();
    // A menu open now would keep its loop, and so the program, until the
    // user closed it: the update or log-off would wait on it.
    os::EndMenu();
    return true;
}

void TApplication::HandleException(TObject* /*Sender*/) {
    const std::exception_ptr error = std::current_exception();
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception("不明な例外が発生しました。"));
    }
}

void TApplication::ShowException(const std::exception& E) {
    // Ticks go on inside the box; a handler that fails on every tick must not
    // open a box inside the box until the stack runs out.
    if (FShowingException || FEndingFromOutside) return;
    FShowingException = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FShowingException};
    os::MessageBox(FHandle, E.what(), Title, os::MB_OK | os::MB_ICONSTOP);
}

os::LResult TApplication::StaticWndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    TApplication* app = Application && Application->FHandle == hwnd ? Application : nullptr;
    switch (msg) {
    case os::WM_NULL:
        CheckSynchronize();
        return 0;
    case os::WM_SYSCOMMAND:
        if (app && (wParam & 0xFFF0) == os::SC_MINIMIZE) {
            app->Minimize();
            return 0;
        }
        if (app && (wParam & 0xFFF0) == os::SC_RESTORE) {
            app->Restore();
            return 0;
        }
        break;
    default:
        break;
    }
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- TMouse and TScreen ------------------------------------------------------------

void TMouse::ReadFailed() { RaiseLastOSError(); }

void TMouse::SetCursorPos(const os::Point& pt) const {
    if (os::SetCursorPos(pt.x, pt.y)) return;
    const std::uint32_t code = os::GetLastError();
    if (code == os::ERROR_ACCESS_DENIED_) RaiseLastOSError(code);
}

int TScreen::Width() const { return os::GetSystemMetrics(os::SM_CXSCREEN); }
int TScreen::Height() const { return os::GetSystemMetrics(os::SM_CYSCREEN); }

// ---- start and end -----------------------------------------------------------------

void InitRuntime() {
    // First of all: no DLL loaded from here on may come from the exe's folder.
    os::RestrictDllSearchToSystem();
    rt::InitThreads();
    os::SetCallbackExceptionHandler(&ReportCallbackException);
    rt::CreateTimerWindow();
    rt::CreatePopupList();
    Application = new TApplication(nullptr);
    Mouse = new TMouse;
    Screen = new TScreen;
}

void DoneRuntime() {
    delete Application;
    Application = nullptr;
    delete Mouse;
    Mouse = nullptr;
    delete Screen;
    Screen = nullptr;
    rt::DestroyPopupList();
    rt::DestroyTimerWindow();
    rt::UnregisterClasses();
    os::SetCallbackExceptionHandler(nullptr);
    rt::DoneThreads();
}
