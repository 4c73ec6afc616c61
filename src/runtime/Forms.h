// The application, forms, and the mouse and screen objects.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"
#include "runtime/Classes.h"
#include "runtime/Graphics.h"

class TForm : public TComponent {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    std::string Caption;
    TNotifyEvent OnCreate;
    bool Visible() const { return FVisible; }
    // The form's window, created hidden on first use. Inline: a saver tick
    // asks it for its request.
    os::Handle Handle() { return FHandle ? FHandle : CreateHandle(); }
    bool HandleAllocated() const { return FHandle != 0; }

protected:
    // A derived constructor creates its components between these two calls,
    // as a form resource would: BeginLoading puts the form (and so every
    // component created with it as owner) in the loading state; EndLoading
    // calls Loaded on the components in creation order, then OnCreate
    // (an exception there goes to the default error report and the form is
    // still created), then creates the hidden window. An exception from a
    // Loaded leaves the constructor: the form is not created (CreateForm
    // reports it and ends the program).
    void BeginLoading();
    void EndLoading();
    virtual os::LResult WndProc(std::uint32_t msg, os::WParam wParam, os::LParam lParam);

private:
    friend class TApplication;
    static os::LResult StaticWndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam);
    os::Handle CreateHandle();
    os::Handle FHandle = 0;
    bool FVisible = false;
};

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;   // destroys the forms it owns
    const char* ClassName() const override { return "TApplication"; }

    void Initialize();
    // Creates a form owned by the application; the first one becomes the
    // main form. A form that cannot be built is reported and ends the
    // program: Run then returns at once.
    template <class T>
    void CreateForm(T*& Reference) {
        try {
            Reference = new T(this);
        } catch (...) {
            Reference = nullptr;
            HandleException(this);
            Terminate();
            return;
        }
        if (!FMainForm) FMainForm = Reference;
    }
    TForm* MainForm() const { return FMainForm; }
    // The message loop; shows the main form first only if ShowMainForm.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();
    void HandleMessage();

    bool ShowMainForm = true;
    bool ShowHint = false;
    std::string Title;          // the exe's name without extension

    // A modal box owned by the application window, through the Unicode API.
    int MessageBox(const std::string& Text, const std::string& Caption, std::uint32_t Flags);
    std::string ExeName() const;
    os::Handle Handle() const { return FHandle; }
    TIcon* Icon() { return &FIcon; }

    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    void Minimize();
    void Restore();

    // What ends the program from outside, as any of its top-level windows
    // receives it: WM_ENDSESSION with wParam TRUE (log-off, shutdown,
    // restart, or the Restart Manager closing it for an update) and WM_CLOSE
    // (the Restart Manager's fallback, taskkill without /f). Every window
    // procedure of the program passes its messages here first (WindowProc,
    // below); the first such message runs OnEndSession and ends the loop, the
    // same message on the other windows does nothing more. A cancelled end
    // (WM_ENDSESSION with wParam FALSE) changes nothing. True when the
    // message was one of these; the window then answers 0.
    bool HandleEndMessage(std::uint32_t Msg, os::WParam WParam);
    // Inline, as every message of every window (each timer tick) is tested.
    static bool IsEndMessage(std::uint32_t Msg) { return Msg == os::WM_ENDSESSION || Msg == os::WM_CLOSE; }
    bool EndingFromOutside() const { return FEndingFromOutside; }
    // Runs once, just before the program ends from outside. Nobody can
    // answer a box then: whatever it raises is dropped, and from then on the
    // default error report shows nothing.
    TNotifyEvent OnEndSession;

    // The default error report for the exception in flight (call inside a
    // catch block): a box with its text. Never nests: an error raised while
    // an error box is open is not shown again.
    void HandleException(TObject* Sender);
    void ShowException(const std::exception& E);
    bool ShowingException() const { return FShowingException; }

private:
    static os::LResult StaticWndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam);
    bool ProcessMessage(os::Msg& msg, bool wait);

    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FShowingException = false;
    bool FEndingFromOutside = false;
    os::Handle FHandle = 0;
    TIcon FIcon;
};

// Cursor reads raise EOSError on failure; each call is one separate read.
// A move the system refuses because another desktop has the input (the lock
// screen, a UAC prompt) raises EOSError with ERROR_ACCESS_DENIED, as a read
// refused then does; other failed moves stay silent, since the system keeps
// the cursor where it can.
class TMouse {
public:
    // Inline: the effects read the cursor up to ten times a tick.
    os::Point CursorPos() const {
        os::Point pt;
        if (!os::GetCursorPos(pt)) ReadFailed();
        return pt;
    }
    void SetCursorPos(const os::Point& pt) const;

private:
    [[noreturn]] static void ReadFailed();
};

// The primary screen's size, fetched anew at every call.
class TScreen {
public:
    int Width() const;
    int Height() const;
};

extern TApplication* Application;
extern TMouse* Mouse;
extern TScreen* Screen;

// The default error report for an exception that reached a window
// procedure (inside its catch block); nothing off the main thread, nor when
// there is no application. Never throws.
void ReportWindowException() noexcept;

// The one procedure every window class of the program is registered with,
// around the class's own procedure `Own`: the end of the session and a
// polite close go to the application first, whatever loop is running, and
// no exception crosses the system's frame (the default error report shows
// it instead).
using ClassProc = os::LResult (*)(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam);
template <ClassProc Own>
os::LResult WindowProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) noexcept {
    try {
        if (TApplication::IsEndMessage(msg) && Application && Application->HandleEndMessage(msg, wParam))
            return 0;
        return Own(hwnd, msg, wParam, lParam);
    } catch (...) {
        ReportWindowException();
        return 0;
    }
}

// Creates Application, Mouse and Screen (and the runtime's hidden windows);
// DoneRuntime frees them. Tests call both around each case.
void InitRuntime();
void DoneRuntime();
