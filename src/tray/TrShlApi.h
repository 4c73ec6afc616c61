// The shell notification layer: the hidden tray windows and their dispatch
// list, the shell version, mouse tracking with click discrimination, the
// taskbar tooltip's colours, and the owner of the notify-icon record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/shell.h"
#include "runtime/Classes.h"
#include "runtime/Graphics.h"
#include "runtime/SysUtils.h"

// ---- the tray callback protocol --------------------------------------------
constexpr std::uint32_t WM_TRAYNOTIFY = os::WM_USER + 200;   // 1224
constexpr std::uint32_t TN_MOUSEENTER = 1234;
constexpr std::uint32_t TN_MOUSEEXIT = 1235;
constexpr std::uint32_t TN_MOUSECLICK = 1236;
constexpr std::uintptr_t ClickTimerID = 7;
constexpr std::uint32_t MouseEventInterval = 100;   // the poller's pause, ms
constexpr std::int32_t HoverRectMaxSpan = 32;

// One message of a hidden tray window. Result is what the window procedure
// returns; it is 0 when the record is handed on.
struct TWndMessage {
    std::uint32_t Msg = 0;
    os::WParam WParam = 0;
    os::LParam LParam = 0;
    os::LResult Result = 0;
};

class TTaskTrayIcon;

// ---- the dispatch list -------------------------------------------------------
// From a hidden window back to the icon object that owns it. Exists while at
// least one icon object does; holds the window class and the number of the
// shell's "TaskbarCreated" broadcast for that time.
class TTrayIconWinProcList {
public:
    TTrayIconWinProcList();
    virtual ~TTrayIconWinProcList();
    TTrayIconWinProcList(const TTrayIconWinProcList&) = delete;
    TTrayIconWinProcList& operator=(const TTrayIconWinProcList&) = delete;

    void RegisterWindowClass();
    void UnregisterWindowClass();
    void AddTrayIcon(TTaskTrayIcon* icon);
    void RemoveTrayIcon(TTaskTrayIcon* icon);
    // The first entry whose stored window is `window` gets the message.
    bool DispatchToIcon(os::Handle window, TWndMessage& message);
    std::uint32_t TaskbarCreatedMsg() const { return FTaskbarCreatedMsg; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TTaskTrayIcon* Items(int index) const { return FItems.at(static_cast<std::size_t>(index)); }

private:
    std::vector<TTaskTrayIcon*> FItems;     // not owned
    std::uint32_t FTaskbarCreatedMsg = 0;
};

extern TTrayIconWinProcList* TrayIconWinProcList;
constexpr const char* TaskTrayClassName = "TaskTrayHandle";

void RegisterTrayIcon(TTaskTrayIcon* icon);
void UnregisterTrayIcon(TTaskTrayIcon* icon);
// The window procedure of "TaskTrayHandle" and the single-click timer's
// procedure. A system callback: nothing escapes it; an exception goes to the
// application's default error report.
os::LResult TrayWndProc(os::Handle window, std::uint32_t msg, os::WParam wParam, os::LParam lParam) noexcept;

// ---- the shell version ---------------------------------------------------------
// Major version in the high 16 bits, minor in the low; 0: none found (older than 5.0).
std::uint32_t GetShellVersion();
std::uint32_t GetShellFileVersion();

// ---- mouse tracking and tooltip colours -----------------------------------------
enum TTrayMouseState : std::uint8_t { tmsLeftDown = 0, tmsRightDown = 1, tmsMiddleDown = 2, tmsMouseInside = 3 };

class TCustomToolTipStyle;

// Watches for the cursor leaving the icon: every 100 ms it has the style's
// exit check run on the main thread; it suspends itself while the cursor is
// elsewhere.
class TMouseEventMaker : public TThread {
public:
    explicit TMouseEventMaker(TCustomToolTipStyle* AStyle) : FStyle(AStyle) {}
    const char* ClassName() const override { return "TMouseEventMaker"; }

protected:
    void Execute() override;

private:
    TCustomToolTipStyle* FStyle;    // not owned
};

class TCustomToolTipStyle : public TPersistent {
public:
    TCustomToolTipStyle();
    ~TCustomToolTipStyle() override;
    TCustomToolTipStyle(const TCustomToolTipStyle&) = delete;
    TCustomToolTipStyle& operator=(const TCustomToolTipStyle&) = delete;
    const char* ClassName() const override { return "TCustomToolTipStyle"; }

    void SetTrayWindow(os::Handle window) { FTrayWindow = window; }
    os::Handle TrayWindow() const { return FTrayWindow; }
    os::Handle ToolTipWindow() const { return FToolTipWindow; }

    // Every message of the hidden window, before the icon's own hook.
    void TrayMessage(const TWndMessage& message);

    os::Rect HoverRect;
    static constexpr os::Rect EmptyHoverRect() { return os::Rect{}; }
    void ResetHoverRect() { HoverRect = EmptyHoverRect(); }
    void ExtendHoverRect(os::Point pt);
    bool HoverRectContains(os::Point pt) const;

    bool InState(TTrayMouseState member) const { return (FState.load(std::memory_order_relaxed) & Bit(member)) != 0; }
    bool ClickPending() const { return FClickPending; }
    // Run on the main thread at the poller's request.
    void CheckMouseExit();
    TMouseEventMaker* MouseEventMaker() const { return FMouseEventMaker.get(); }

    bool CheckSingleDoubleClick() const { return FCheckSingleDoubleClick; }
    void SetCheckSingleDoubleClick(bool value) { FCheckSingleDoubleClick = value; }

    bool UseDefault() const { return FUseDefault; }
    void SetUseDefault(bool value) { FUseDefault = value; }
    // 1: background, 2: text; other indexes read 0 and write nothing.
    TColor GetColor(int index) const;
    void SetColor(int index, TColor value);

    static os::Handle FindTrayToolTip();
    // The window found before while it still is the taskbar's tooltip; else
    // searched again. 0: none.
    os::Handle CurrentToolTip();
    void ApplyColors();
    void RestoreColors();

    // From another style: UseDefault and the background colour only.
    void Assign(TPersistent* Source) override;

protected:
    void TrayMouseMove();
    void MouseEnter();
    void MouseExit();
    void ButtonUp(int button);
    void ButtonDblClick(int button);
    void ReportClick(int button);
    int PendingButton() const;

private:
    static constexpr std::uint8_t Bit(int member) { return static_cast<std::uint8_t>(1u << member); }
    void Include(int member) { FState.fetch_or(Bit(member), std::memory_order_relaxed); }
    void Exclude(int member) { FState.fetch_and(static_cast<std::uint8_t>(~Bit(member)), std::memory_order_relaxed); }

    os::Handle FTrayWindow = 0;
    os::Handle FToolTipWindow = 0;
    std::unique_ptr<TMouseEventMaker> FMouseEventMaker;
    // Written on the main thread only; the poller reads the inside mark.
    std::atomic<std::uint8_t> FState{0};
    bool FClickPending = false;
    bool FCheckSingleDoubleClick = true;
    bool FUseDefault = true;
    std::unique_ptr<TFont> FFont;
    TColor FBackGroundColor = clBlack;
    TLifeMark FLife;
};

class TToolTipStyle : public TCustomToolTipStyle {
public:
    const char* ClassName() const override { return "TToolTipStyle"; }
    TColor BackGroundColor() const { return GetColor(1); }
    void SetBackGroundColor(TColor value) { SetColor(1, value); }
    TColor TextColor() const { return GetColor(2); }
    void SetTextColor(TColor value) { SetColor(2, value); }
};

// ---- the notification-area icon -------------------------------------------------
enum TBalloonIconType : std::uint8_t { bitNone = 0, bitInfo = 1, bitWarning = 2, bitError = 3 };

class ENotifyIconError : public Exception {
public:
    using Exception::Exception;
};

using TTrayMessageEvent = std::function<void(TWndMessage& Message)>;

class TTaskTrayIcon : public TObject {
public:
    TTaskTrayIcon();
    ~TTaskTrayIcon() override;
    TTaskTrayIcon(const TTaskTrayIcon&) = delete;
    TTaskTrayIcon& operator=(const TTaskTrayIcon&) = delete;
    const char* ClassName() const override { return "TTaskTrayIcon"; }

    // The hidden window, created on first use.
    os::Handle GetHandle();
    // The window as stored; 0 while there is none. Never creates it.
    os::Handle Handle() const { return FHandle; }

    // The shell sees these at the next AddIcon or ModifyIcon. Texts are
    // bytes of the system code page; limits count bytes, and a text is cut
    // before a double-byte character that would not fit whole.
    void SetIconHandle(os::Handle icon);
    std::string GetTip() const;
    void SetTip(const std::string& text);
    std::string GetBalloonTitle() const;
    void SetBalloonTitle(const std::string& text);
    std::string GetBalloonText() const;
    void SetBalloonText(const std::string& text);
    std::int32_t GetBalloonTimeout() const;
    void SetBalloonTimeout(std::int32_t value);
    TBalloonIconType GetBalloonIconType() const;
    void SetBalloonIconType(TBalloonIconType value);

    std::uint32_t ShellVersion() const { return FShellVersion; }
    bool IsShellV5() const { return static_cast<std::int32_t>(FShellVersion) >= 0x50000; }
    bool DoForegroundWindow() const { return FDoForegroundWindow; }
    void SetDoForegroundWindow(bool value) { FDoForegroundWindow = value; }
    TToolTipStyle* ToolTipStyle() const { return FToolTipStyle.get(); }
    TTrayMessageEvent OnMessage;
    // Called before the icon is added again after "TaskbarCreated", so that
    // the owner can hand over an image drawn for the display as it is now
    // (the broadcast also follows a DPI change).
    std::function<void()> OnReAdd;

    bool Added() const { return FAdded; }
    const os::NotifyIconData& IconData() const { return FIconData; }

    // The value of Added afterwards; raises ENotifyIconError when the shell
    // will not take the icon.
    bool AddIcon();
    bool ModifyIcon();
    // False only when the shell refused the delete.
    bool DeleteIcon();
    void WndProc(TWndMessage& message);

private:
    void RetryAdd(int& budget, std::uint32_t& lastError);
    bool SendToShell(std::uint32_t action) { return os::Shell_NotifyIcon(action, FIconData); }

    std::uint32_t FShellVersion = 0;
    os::Handle FHandle = 0;
    os::NotifyIconData FIconData{};
    bool FAdded = false;
    std::unique_ptr<TToolTipStyle> FToolTipStyle;
    bool FDoForegroundWindow = false;
    TLifeMark FLife;
};
