// The Windows operations Pointrix uses, as one small C++ surface.
// Two backends implement it: win32/ (the real API) and sim/ (the simulated
// Windows the host tests run on). Text is UTF-8 throughout; the real backend
// converts to UTF-16 wherever a person reads it or a path is involved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// HWND, HMENU, HICON, HMODULE, HANDLE, ... all travel as this.
using Handle = std::uintptr_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// ---- error codes -----------------------------------------------------------
constexpr std::uint32_t ERROR_SUCCESS_ = 0;
constexpr std::uint32_t ERROR_ACCESS_DENIED_ = 5;
constexpr std::uint32_t ERROR_ALREADY_EXISTS_ = 183;
constexpr std::uint32_t ERROR_INVALID_WINDOW_HANDLE_ = 1400;
constexpr std::uint32_t ERROR_TIMEOUT_ = 1460;
constexpr std::uint32_t E_FAIL_ = 0x80004005u;

// The calling thread's last error, as left by the last failing call of this
// surface (the real GetLastError in the real backend).
std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);
// The system's own description of an error code, without trailing line breaks.
std::string SystemErrorText(std::uint32_t code);

// ---- cursor and screen -----------------------------------------------------
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXSMICON = 49;
// The bounding box of every monitor, and how many visible monitors there are.
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;

bool GetCursorPos(Point& pt);           // false on failure, with GetLastError set
// The system keeps the cursor on the monitors: a point on none goes to the
// nearest monitor.
bool SetCursorPos(int x, int y);
int GetSystemMetrics(int index);

// Each monitor of the desktop with its rectangle (physical pixels: the exe
// is per-monitor aware), mirroring drivers' invisible pseudo-monitors too,
// as EnumDisplayMonitors with no device context. `proc` returns false to
// stop. False when the system could not enumerate.
using MonitorEnumProc = bool (*)(Handle monitor, const Rect& rect, void* data) noexcept;
bool EnumDisplayMonitors(MonitorEnumProc proc, void* data);
// Whether the monitor is such a pseudo-monitor: not part of the desktop.
bool IsMirroringMonitor(Handle monitor);

// ---- raw input -----------------------------------------------------------------
// The mouse's own reports, before the system moves the cursor by them: any
// mouse, a precision touchpad and injected input make them; another
// program's SetCursorPos does not.
constexpr std::uint32_t WM_INPUT = 0x00FF;
constexpr std::uint16_t HID_USAGE_PAGE_GENERIC = 0x01;
constexpr std::uint16_t HID_USAGE_GENERIC_MOUSE = 0x02;
constexpr std::uint32_t RIDEV_REMOVE = 0x00000001;
// Also while another program has the focus; needs a target window.
constexpr std::uint32_t RIDEV_INPUTSINK = 0x00000100;

struct RawInputDevice {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint32_t flags = 0;
    Handle target = 0;          // 0 with RIDEV_REMOVE
};

// From now on each report of these devices is posted to the target window
// as WM_INPUT, or no longer (RIDEV_REMOVE). One registration per device
// kind and process: a new one replaces it. WM_INPUT must reach
// DefWindowProc, which frees the report. False on failure, with
// GetLastError set.
bool RegisterRawInputDevices(const RawInputDevice* devices, std::uint32_t count);

// ---- window messages -------------------------------------------------------
constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUERYENDSESSION = 0x0011;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_ENDSESSION = 0x0016;
constexpr std::uint32_t WM_DISPLAYCHANGE = 0x007E;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr std::uint32_t WM_RBUTTONUP = 0x0205;
constexpr std::uint32_t WM_RBUTTONDBLCLK = 0x0206;
constexpr std::uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr std::uint32_t WM_MBUTTONUP = 0x0208;
constexpr std::uint32_t WM_MBUTTONDBLCLK = 0x0209;
constexpr std::uint32_t WM_USER = 0x0400;
constexpr std::uint32_t WM_APP = 0x8000;

// lParam of WM_QUERYENDSESSION and WM_ENDSESSION; 0 for a shutdown or restart.
constexpr LParam ENDSESSION_CLOSEAPP = 0x1;
constexpr LParam ENDSESSION_LOGOFF = static_cast<LParam>(0x80000000u);

constexpr WParam SC_MINIMIZE = 0xF020;
constexpr WParam SC_RESTORE = 0xF120;
constexpr WParam SC_SCREENSAVE = 0xF140;

constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080u;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// A window procedure. Procedures are ordinary C++ functions here; the real
// backend reaches them through one thunk of the system's calling convention,
// which also stops any exception at the system's frame (see
// SetCallbackExceptionHandler).
using WndProc = LResult (*)(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam);

// Called with the exception in flight (inside a catch block) when a callback
// lets one escape. The runtime installs its default error report here.
using CallbackExceptionHandler = void (*)();
void SetCallbackExceptionHandler(CallbackExceptionHandler handler);

struct WndClass {
    std::uint32_t style = 0;
    WndProc proc = nullptr;
    Handle instance = 0;
    Handle icon = 0;
    Handle cursor = 0;
    Handle background = 0;      // a brush, or a system colour index + 1
    std::string className;      // ASCII
};

bool RegisterClass(const WndClass& wc);
bool UnregisterClass(const std::string& className, Handle instance);

Handle CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                      std::uint32_t style, int x, int y, int width, int height, Handle parent,
                      Handle menu, Handle instance);
bool DestroyWindow(Handle hwnd);
bool IsWindow(Handle hwnd);
LResult DefWindowProc(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam);
LResult SendMessage(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam);
// Safe from any thread.
bool PostMessage(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam);
void PostQuitMessage(int exitCode);

struct Msg {
    Handle hwnd = 0;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// 1: a message, 0: WM_QUIT, -1: failure. Blocks until a message arrives.
int GetMessage(Msg& msg);
// Takes a waiting message off the queue, if any; never blocks.
bool PeekMessage(Msg& msg);
void TranslateMessage(const Msg& msg);
LResult DispatchMessage(const Msg& msg);

// RegisterWindowMessage: the same name gives the same number, 0xC000..0xFFFF.
std::uint32_t RegisterWindowMessage(const std::string& name);

bool SetForegroundWindow(Handle hwnd);
bool ShowWindow(Handle hwnd, int cmdShow);
bool IsIconic(Handle hwnd);
bool IsWindowVisible(Handle hwnd);

// ---- time and timers -------------------------------------------------------
std::uint32_t GetTickCount();
void Sleep(std::uint32_t ms);
std::uint32_t GetDoubleClickTime();

// With a null procedure the window gets WM_TIMER; otherwise the procedure is
// called with (hwnd, WM_TIMER, id, tick count). Same window and id restarts it.
std::uintptr_t SetTimer(Handle hwnd, std::uintptr_t id, std::uint32_t ms, WndProc timerProc);
bool KillTimer(Handle hwnd, std::uintptr_t id);

// ---- menus -----------------------------------------------------------------
struct MenuItemInfo {
    std::uint32_t id = 0;
    std::string text;           // UTF-8
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    bool radio = false;         // shows the radio mark when checked
};

constexpr std::uint32_t TPM_LEFTALIGN = 0x0000;
constexpr std::uint32_t TPM_RIGHTBUTTON = 0x0002;
constexpr std::uint32_t TPM_RETURNCMD = 0x0100;

Handle CreatePopupMenu();
bool AppendMenuItem(Handle menu, const MenuItemInfo& item);
bool DestroyMenu(Handle menu);
// Modal: runs a loop of its own until the menu closes. With TPM_RETURNCMD
// returns the chosen item's id (0 for none).
std::uint32_t TrackPopupMenuEx(Handle menu, std::uint32_t flags, int x, int y, Handle owner);
// Closes the menu the calling thread has open, if any: its TrackPopupMenuEx
// returns as if it had been dismissed.
bool EndMenu();

// ---- message boxes ---------------------------------------------------------
constexpr std::uint32_t MB_OK = 0x0000;
constexpr std::uint32_t MB_ICONSTOP = 0x0010;
constexpr std::uint32_t MB_ICONWARNING = 0x0030;
constexpr std::uint32_t MB_ICONINFORMATION = 0x0040;
constexpr int IDOK = 1;

// Modal: runs a loop of its own until the box is closed.
int MessageBox(Handle owner, const std::string& text, const std::string& caption, std::uint32_t flags);

// ---- module and resources --------------------------------------------------
constexpr int IDC_ARROW = 32512;

Handle ModuleInstance();
std::string ModuleFileName();                  // full path of the running executable
Handle LoadIcon(Handle instance, const std::string& name);   // 0 when there is none
Handle LoadCursor(Handle instance, int id);
Handle CopyIcon(Handle icon);
bool DestroyIcon(Handle icon);
std::string WindowsDirectory();                // no trailing backslash
// From now on the process loads DLLs from the system folder only (and by full
// path), so that a DLL planted beside the exe is never picked up. False where
// the system cannot restrict the search.
bool RestrictDllSearchToSystem();

// The small-icon size in pixels (SM_CXSMICON) at the DPI the primary monitor
// (where the taskbar is) has now; it follows a DPI change without a restart.
int SmallIconSize();
// Loads the named icon resource of the module at cx x cy pixels (the system
// scales the nearest page when none has that size). The caller owns the
// handle and frees it with DestroyIcon. 0 when there is no such resource.
Handle LoadIconSized(Handle instance, const std::string& name, int cx, int cy);

// ---- restart after an update ------------------------------------------------
constexpr std::uint32_t RESTART_NO_CRASH = 1;
constexpr std::uint32_t RESTART_NO_HANG = 2;
constexpr std::uint32_t RESTART_NO_PATCH = 4;
constexpr std::uint32_t RESTART_NO_REBOOT = 8;
// Asks the system to start the program again, with no arguments, after the
// Restart Manager closed it, except where `flags` say not to. False where the
// system has no such registration (before Vista) or refuses it.
bool RegisterApplicationRestart(std::uint32_t flags);

// ---- text in the system code page ------------------------------------------
// Some records (the notify-icon record) hold their text in the system's ANSI
// code page; everything else here is UTF-8.

// The system's ANSI code page (GetACP).
std::uint32_t SystemCodePage();
// UTF-8 to the system code page and back. A character the code page lacks
// becomes the system's look-alike where it has one (a backslash for U+00A5
// in 932), else '?'.
std::string ToSystemCodePage(std::string_view utf8);
std::string FromSystemCodePage(std::string_view bytes);
// True when `byte` starts a double-byte character in the system code page.
bool IsDBCSLeadByte(std::uint8_t byte);

// ---- threads and waiting ---------------------------------------------------
// Threads made here are the only worker threads; the simulator schedules them
// against its virtual clock, so every wait of a worker goes through this file.
constexpr std::uint32_t INFINITE_ = 0xFFFFFFFFu;
constexpr std::uint32_t WAIT_OBJECT_0_ = 0;
constexpr std::uint32_t WAIT_TIMEOUT_ = 258;
constexpr std::uint32_t WAIT_FAILED_ = 0xFFFFFFFFu;

using ThreadEntry = void (*)(void* arg);
// Starts at once. The handle is signalled when the entry returns.
Handle CreateThread(ThreadEntry entry, void* arg);
std::uint32_t GetCurrentThreadId();
Handle CreateEvent(bool manualReset, bool initialState);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);
// WAIT_OBJECT_0 + index of the first signalled handle, WAIT_TIMEOUT or WAIT_FAILED.
std::uint32_t WaitForMultipleObjects(const Handle* handles, std::uint32_t count, std::uint32_t ms);
inline std::uint32_t WaitForSingleObject(Handle h, std::uint32_t ms) { return WaitForMultipleObjects(&h, 1, ms); }
bool CloseHandle(Handle h);

// A named mutex, not owned by the caller, created or opened when the name
// exists already; then GetLastError gives ERROR_ALREADY_EXISTS_, else 0. A
// name under "Local\" lives in the log-on session's own namespace. The
// system removes the mutex when its last handle closes, however the
// processes holding it end. 0 on failure, with GetLastError set.
Handle CreateMutex(const std::string& name);

}  // namespace os
