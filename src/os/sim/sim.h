// Control surface of the simulated Windows, for tests. Only host builds have it.
//
// The model: one main thread (the thread that called sim::Reset) with one
// message queue, a virtual clock that moves only when a test says so (or when
// the main thread sleeps or blocks waiting for a worker), and worker threads
// from os::CreateThread that the clock schedules: before time moves on, every
// worker must be blocked in an os:: wait, so runs are deterministic.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "os/os.h"

namespace sim {

// Back to a fresh machine: clock 0, no windows, classes, timers, menus or
// messages, 1024 x 768 screen at 96 DPI with the cursor at (0, 0), code page
// 932, no responders, no injected failures, records cleared, a fresh
// temporary disk. Call on the thread that acts as the main thread; every
// worker should have ended (one still blocked in a wait is left behind for
// good, with a note on stderr).
void Reset();

// ---- virtual time ------------------------------------------------------
std::uint64_t Now();   // ms since Reset
// Advances the clock by ms and delivers on the calling (main) thread, in time
// order, everything that falls due up to then: posted messages (in post
// order), timers (WM_TIMER only when the queue is otherwise empty, at most
// one per timer however late it is; a periodic timer stays on its grid of
// start + k * interval), and wakes sleeping workers at their deadline (a
// worker due at the same moment as a timer runs first). Before anything is
// delivered, every worker has blocked again. Ends with everything due at
// the end time delivered.
// Nests: a responder inside a modal loop may call it again. The inner Run
// counts from the clock as it finds it and may go past the outer end; the
// outer one then finishes what is due at that later time and returns.
// While a WM_QUIT is pending (posted, not yet taken by GetMessage or
// PeekMessage) Run delivers the messages posted before it but no timers,
// and still moves the clock; the quit stays for the program's own loop.
// Elsewhere: os::GetMessage blocks by moving the clock to the next timer or
// worker deadline and returns -1 (ERROR_POSSIBLE_DEADLOCK) when nothing can
// ever arrive; os::PeekMessage never moves it. os::Sleep and a wait on the
// main thread move the clock for the workers only, and a main-thread wait
// that nothing can ever end fails the same way. SendMessage is for the main
// thread only (the program never sends from a worker; the simulator aborts).
void Run(std::uint32_t ms);
// Delivers what is due now, without moving the clock.
inline void Flush() { Run(0); }
// Moves the clock without delivering anything on the main thread (workers
// still wake at their deadlines).
void Advance(std::uint32_t ms);

// ---- screen and cursor -------------------------------------------------
// One monitor of the desktop: its rectangle in physical pixels (the program
// is per-monitor aware, so a monitor's DPI scales nothing it sees), its DPI,
// and whether it is a mirroring driver's invisible pseudo-monitor, which
// EnumDisplayMonitors lists and SM_CMONITORS does not count.
struct Monitor {
    os::Rect rect{0, 0, 1024, 768};
    int dpi = 96;
    bool mirror = false;
};
// A new layout, the first monitor the primary (its rectangle starts at
// (0, 0), as Windows keeps it). An empty list stands for a session with no
// monitor (a disconnected remote session, every monitor off). Every monitor
// metric follows at once. SetMonitors tells the top-level windows with
// WM_DISPLAYCHANGE, as Windows does; SetMonitorsQuietly does not, for a
// change whose message has not arrived yet. A cursor left on no monitor is
// put on the nearest one, as Windows does.
void SetMonitors(const std::vector<Monitor>& monitors);
void SetMonitorsQuietly(const std::vector<Monitor>& monitors);
// The next EnumDisplayMonitors calls fail (true) or work again (false).
void FailMonitorEnum(bool fail);
// One monitor of this size, quietly.
void SetScreenSize(int width, int height);
// The primary monitor's DPI now (os::SmallIconSize follows it). The session's
// system DPI stays 96, so GetSystemMetrics(SM_CXSMICON) keeps answering 16,
// as it does for a per-monitor-aware program until the user signs out.
// sim::ChangeDpi also tells the taskbar's clients.
void SetDpi(int dpi);
// The user moves the mouse: the cursor goes exactly there, on a monitor or
// not (a test may put it where Windows never would), and the mouse's raw
// input goes to a registered window.
void MoveCursor(int x, int y);
os::Point Cursor();
// Another program moves the cursor with SetCursorPos: kept on the monitors,
// with no raw input and not among CursorMoves.
void MoveCursorElsewhere(int x, int y);
// The window the mouse's raw input goes to (0: none registered), and how
// many registrations and removals have been made since Reset.
os::Handle RawMouseTarget();
std::uint64_t RawMouseChanges();
// The WM_INPUT messages posted since Reset: one per MoveCursor while a
// registration stands whose target window lives (with RIDEV_INPUTSINK, or
// while it is the foreground window).
std::uint64_t RawInputSent();
// Called as a RegisterRawInputDevices call comes in, before it takes
// effect (for "the user moves just before the registration"); nullptr removes.
void OnRawInputRegistration(std::function<void()> hook);
// The next `count` cursor reads fail with `error` (count < 0: until cleared
// with count 0).
void FailCursorReads(std::uint32_t error, int count);
// The next `count` SetCursorPos calls fail with `error` and leave the cursor
// where it is (count < 0: until cleared with count 0).
void FailCursorMoves(std::uint32_t error, int count);
// Another desktop has the input (the lock screen, a UAC prompt) or not:
// every cursor read and move is refused with ERROR_ACCESS_DENIED until then.
void RefuseCursor(bool refused);
// Called before every cursor read is answered (for "the user moves between
// two reads"); pass nullptr to remove.
void OnCursorRead(std::function<void(int readIndex)> hook);
std::uint64_t CursorReadCount();
std::vector<os::Point> CursorMoves();      // every SetCursorPos target, as passed
void ClearCursorMoves();
std::uint64_t ScreenMetricQueries();
std::uint64_t MonitorEnumerations();

// ---- what the user and other programs do with the mouse and the screen --
// The user holds a mouse button down or lets it go (os::VK_LBUTTON,
// VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2): the physical button,
// as GetAsyncKeyState reports it.
void PressButton(int vk);
void ReleaseButton(int vk);
// GetCursorInfo's flags: os::CURSOR_SHOWING (the default), 0 (a program hid
// it) or os::CURSOR_SUPPRESSED (touch or pen input).
void SetCursorFlags(std::uint32_t flags);
// Another program confines the cursor (ClipCursor), or frees it (nullptr).
// The rectangle is cut to the monitors' bounding box; the cursor is moved
// inside it, and every later move, the user's and SetCursorPos's, keeps it
// there. GetClipCursor gives the rectangle, or the bounding box while free.
void ClipCursor(const os::Rect* rect);
// The user brings a window to the front (0: none has it), unlike
// os::SetForegroundWindow not among ForegroundCalls. Any live window, or
// the desktop's.
void ActivateWindow(os::Handle hwnd);
// A window's rectangle in screen pixels, and whether it is maximized.
void SetWindowRect(os::Handle hwnd, const os::Rect& rect, bool zoomed = false);
// The desktop's own window (always there, covering the primary monitor,
// class "#32769"), and the shell's window (0 until a test names one).
os::Handle DesktopWindow();
void SetShellWindow(os::Handle hwnd);
// An auto-hide bar on that edge (os::ABE_LEFT ... ABE_BOTTOM) of the
// monitor at that place in the layout; 0 removes it. The shell finds the
// monitor of a query as the one the query's rectangle overlaps most.
void SetAutoHideBar(int monitor, std::uint32_t edge, os::Handle bar);
// The reads the effects make before they act, to count and to fail. A
// failing read answers as the system does when it fails: GetAsyncKeyState
// 0, GetCursorInfo, GetClipCursor and GetWindowRect false,
// GetForegroundWindow, GetShellWindow, GetClassName, GetWindowLong and the
// auto-hide bar query 0. GetDesktopWindow and IsZoomed report no failure
// and are only counted.
enum class Read {
    AsyncKeyState, CursorInfo, ClipCursor, ForegroundWindow, WindowRect, DesktopWindow, ShellWindow,
    Zoomed, ClassName, WindowLong, AutoHideBar, Count
};
void FailRead(Read read, bool fail);
std::uint64_t ReadCalls(Read read);

// ---- windows and messages ----------------------------------------------
struct WindowInfo {
    os::Handle hwnd = 0;
    std::string className;
    std::string title;
    std::uint32_t style = 0, exStyle = 0;
    bool visible = false;
    bool iconic = false;
    bool everShown = false;     // ShowWindow ever made it visible
};
std::vector<WindowInfo> Windows();            // the live ones, in creation order
WindowInfo Window(os::Handle hwnd);
bool ClassRegistered(const std::string& className);
os::WndClass RegisteredClass(const std::string& className);
// Posts msg to every top-level window (a system broadcast).
void Broadcast(std::uint32_t msg, os::WParam wParam, os::LParam lParam);
// Sends msg, as the system does at the session's end, to each top-level
// window (owned popups too, child windows not) in creation order; a window
// destroyed before its turn is skipped. The answers, in that order.
struct TopLevelAnswer {
    os::Handle hwnd = 0;
    os::LResult result = 0;
};
std::vector<TopLevelAnswer> SendToTopLevel(std::uint32_t msg, os::WParam wParam, os::LParam lParam);
os::Handle ForegroundWindow();
// The latest SetForegroundWindow calls (up to 64, oldest first): the window
// as passed and the virtual time.
struct ForegroundCall {
    os::Handle hwnd = 0;
    std::uint64_t at = 0;
};
std::vector<ForegroundCall> ForegroundCalls();
// Windows that have asked to receive a message through the elevation filter.
std::vector<std::pair<os::Handle, std::uint32_t>> MessageFilterAllows();

// Records of DefWindowProc's system commands: every SC_SCREENSAVE, and the
// latest commands of any kind (up to 64, oldest first). `sent`: the command
// reached that window through SendMessage, not posted nor called directly.
int ScreenSaverRequests();
struct SystemCommand {
    os::Handle hwnd = 0;
    os::WParam wParam = 0;
    bool sent = false;
};
std::vector<SystemCommand> SystemCommands();

// ---- timers ------------------------------------------------------------
struct TimerInfo {
    os::Handle hwnd = 0;
    std::uintptr_t id = 0;
    std::uint32_t ms = 0;
    bool hasProc = false;
};
std::vector<TimerInfo> Timers();
// The next `count` SetTimer calls fail (the system has no timer left).
void FailSetTimer(int count);
// The next `count` CreateWindowEx / CreateThread calls fail (count < 0: all
// until cleared with 0), as when the system runs out of memory.
void FailCreateWindow(int count);
void FailCreateThread(int count);
void SetDoubleClickTime(std::uint32_t ms);

// ---- modal loops -------------------------------------------------------
struct MessageBoxCall {
    os::Handle owner = 0;
    std::string text, caption;
    std::uint32_t flags = 0;
    int depth = 0;              // how many boxes were already open
};
// Runs inside the box's modal loop (it may call sim::Run) and returns the
// button pressed. Without one, every box is closed at once with IDOK.
void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder);
std::vector<MessageBoxCall> MessageBoxes();
int OpenMessageBoxes();

struct MenuCall {
    os::Handle menu = 0, owner = 0;
    std::uint32_t flags = 0;
    int x = 0, y = 0;
    std::vector<os::MenuItemInfo> items;   // as shown
    bool ownerWasForeground = false;
};
// Runs inside the menu's modal loop and returns the chosen id (0: the menu
// was dismissed; an id that is not an enabled item dismisses it too, as a
// click on a disabled item or a separator does). Without one, every menu is
// dismissed at once.
void SetMenuResponder(std::function<std::uint32_t(const MenuCall&)> responder);
std::vector<MenuCall> Menus();

// ---- module ------------------------------------------------------------
// Defaults: "C:\\Program Files\\Pointrix\\Pointrix.exe" mapped to a fresh
// temporary folder on the host (see HostPath), and an icon resource
// "MAINICON".
void SetModuleFileName(const std::string& windowsPath);
void AddIconResource(const std::string& name);
void SetWindowsDirectory(const std::string& windowsPath);
// Where a Windows path of the simulated machine lives on the host: drive
// letters map to folders under one temporary root, "\\" to "/"; a relative
// path is relative to "C:\\". The exe's and the Windows folder exist.
std::string HostPath(const std::string& windowsPath);
int LiveIcons();       // icon handles loaded or copied and not yet destroyed
// Whether the program restricted its DLL search to the system folder.
bool DllSearchRestricted();
// The flags of the program's RegisterApplicationRestart, or -1 when it made none.
std::int64_t RestartRegistration();
// The width a live icon was loaded at (LoadIcon: 32; a copy keeps its
// source's), and the resource it came from as added; 0 and "" for a handle
// that is not live.
int IconSize(os::Handle icon);
std::string IconName(os::Handle icon);

// ---- text ----------------------------------------------------------------
// The system's ANSI code page: 932 (the default), 1252 or 65001; any other
// aborts.
void SetCodePage(std::uint32_t cp);

// ---- threads -----------------------------------------------------------
int LiveThreads();     // worker threads that have not ended
// ResetEvent calls on any handle: under Wine each is a server round trip.
std::uint64_t EventResets();

// ---- what the process holds ---------------------------------------------
// Every object the simulator handed out and has not had back, by kind: what
// the system's handle and GUI-resource counts would show, kind by kind. A
// thread's handle counts until it is closed, ended or not (`threads` counts
// the workers still running, as LiveThreads). Windows and timers are those
// of every process, as Windows() and Timers() list them.
struct Held {
    int windows = 0, classes = 0, timers = 0, menus = 0, icons = 0;               // the window manager's
    int threads = 0, threadHandles = 0, events = 0, mutexes = 0, libraries = 0;   // the kernel's
    friend bool operator==(const Held&, const Held&) = default;
};
Held HeldObjects();
std::ostream& operator<<(std::ostream& os, const Held& held);   // every kind by name

// ---- named mutexes of the log-on session -------------------------------
// Another process of the session holds the named mutex open, until Reset.
void HoldMutexElsewhere(const std::string& name);
// The handles open to it, in this process and others (0: it does not exist).
int MutexHandles(const std::string& name);
// The names that exist now.
std::vector<std::string> MutexNames();
// The next `count` CreateMutex calls fail with `error`.
void FailCreateMutex(std::uint32_t error, int count);

}  // namespace sim
