// The simulated machine's core state, shared by the simulator's own files.
// Everything in Machine is guarded by internal::Lock().
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/os.h"
#include "os/sim/sim.h"
#include "os/sim/sim_internal.h"

namespace sim::detail {

constexpr std::uint64_t kNever = UINT64_MAX;

// Error codes the simulated system reports.
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorPossibleDeadlock = 1131;
constexpr std::uint32_t kErrorInvalidMenuHandle = 1401;
constexpr std::uint32_t kErrorInvalidIconHandle = 1402;
constexpr std::uint32_t kErrorCannotFindClass = 1407;
constexpr std::uint32_t kErrorClassAlreadyExists = 1410;
constexpr std::uint32_t kErrorClassDoesNotExist = 1411;
constexpr std::uint32_t kErrorClassHasWindows = 1412;
constexpr std::uint32_t kErrorNoSystemResources = 1450;

constexpr os::Handle kHwndBroadcast = 0xFFFF;
constexpr std::uint32_t kWsVisible = 0x10000000u;
constexpr std::uint32_t kMinTimerMs = 10;

struct WindowRec {
    os::Handle hwnd = 0;
    std::string className;
    std::string title;
    os::WndProc proc = nullptr;
    std::uint32_t style = 0, exStyle = 0;
    os::Handle parent = 0;
    bool visible = false, iconic = false, everShown = false;
    bool destroying = false;
    // As a test set it (sim::SetWindowRect); empty until then.
    os::Rect rect;
    bool zoomed = false;
};

// An auto-hide bar the shell reports for one edge of one monitor.
struct AutoHideBarRec {
    int monitor = 0;
    std::uint32_t edge = 0;
    os::Handle bar = 0;
};

struct TimerRec {
    os::Handle hwnd = 0;
    std::uintptr_t id = 0;
    std::uint32_t ms = 0;           // as asked
    std::uint32_t interval = 0;     // as run
    os::WndProc proc = nullptr;
    std::uint64_t start = 0, due = 0;
};

struct WorkerRec {
    os::Handle handle = 0;
    std::uint32_t threadId = 0;
    bool blocked = false;       // in an os:: wait
    bool woken = false;         // released from it, not yet running again
    bool finished = false;
    std::uint64_t deadline = kNever;
    const os::Handle* waits = nullptr;
    std::uint32_t waitCount = 0;
};

struct IconRec {
    os::Handle handle = 0;
    std::string name;       // the resource, as registered
    int size = 0;           // width in pixels
};

struct ObjectRec {
    bool isThread = false;
    std::string mutexName;      // a named mutex (never waited on here)
    bool manualReset = false;
    bool signalled = false;
    bool closed = false;
};

// The latest records of one kind in a fixed ring: recording never
// allocates, however long a run goes on.
template <class T, std::size_t N = 64>
class RecentLog {
public:
    void Add(const T& item) { items_[count_++ % N] = item; }
    std::vector<T> Items() const {   // oldest first
        std::vector<T> out;
        for (std::uint64_t i = count_ > N ? count_ - N : 0; i < count_; ++i) out.push_back(items_[i % N]);
        return out;
    }

private:
    std::array<T, N> items_{};
    std::uint64_t count_ = 0;
};

// The message a window procedure is handling, and whether it was sent.
struct Delivery {
    os::Handle hwnd = 0;
    std::uint32_t msg = 0;
    bool sent = false;
};

// The main thread's posted messages; keeps its storage between messages.
class MessageRing {
public:
    bool Empty() const { return count_ == 0; }
    void Push(const os::Msg& m);
    os::Msg Pop();
    void RemoveFor(os::Handle hwnd);
    void Reserve(std::size_t n);

private:
    std::vector<os::Msg> buf_;
    std::size_t head_ = 0, count_ = 0;
};

struct Machine {
    std::thread::id mainThread;

    // windows and messages
    std::map<os::Handle, WindowRec> windows;       // handles grow: creation order
    os::Handle nextWindow = 0x00010010;
    std::map<std::string, os::WndClass> classes;   // by lower-case name
    std::map<std::string, std::uint32_t> messageNames;
    std::uint32_t nextMessage = 0xC000;
    os::Handle foreground = 0;
    RecentLog<sim::ForegroundCall> foregroundCalls;
    int screenSaverRequests = 0;
    RecentLog<sim::SystemCommand> systemCommands;
    Delivery delivering;
    MessageRing queue;
    bool quit = false;
    int quitCode = 0;

    // timers
    std::vector<TimerRec> timers;
    std::uintptr_t nextThreadTimer = 1;
    int failSetTimer = 0;
    int failCreateWindow = 0;
    int failCreateThread = 0;
    std::uint32_t doubleClickTime = 500;

    // threads and waitable objects
    std::vector<std::unique_ptr<WorkerRec>> workers;
    std::vector<std::thread> threads;
    std::map<os::Handle, ObjectRec> objects;
    os::Handle nextObject = 0x00040004;
    int running = 0;            // workers not blocked in an os:: wait
    std::uint64_t eventResets = 0;
    std::map<std::string, int> mutexHandles;   // the session's named mutexes: open handles, any process
    std::uint32_t failMutexError = 0;
    int failMutex = 0;

    // cursor and screen
    // The first is the primary, at (0, 0).
    std::vector<sim::Monitor> monitors{sim::Monitor{}};
    int dpi = 96;               // the primary's now
    bool failMonitorEnum = false;
    std::uint64_t monitorEnums = 0;
    os::Point cursor;
    std::uint32_t failReadError = 0;
    int failReads = 0;
    std::uint32_t failMoveError = 0;
    int failMoves = 0;
    std::shared_ptr<const std::function<void(int)>> cursorHook;
    std::uint64_t cursorReads = 0;
    std::vector<os::Point> cursorMoves;
    std::uint64_t metricQueries = 0;
    // raw mouse input: the registration (target 0: none) and its record
    os::Handle rawMouseTarget = 0;
    std::uint32_t rawMouseFlags = 0;
    std::uint64_t rawMouseChanges = 0;
    std::uint64_t rawInputSent = 0;
    std::shared_ptr<const std::function<void()>> rawInputHook;
    // what the user and other programs hold (desktop.cpp)
    std::uint32_t buttonsDown = 0;          // bit vk: that button is down
    std::uint32_t buttonsPressed = 0;       // bit vk: went down since the last read of it
    std::uint32_t cursorFlags = 1;          // CURSOR_SHOWING
    bool clipped = false;
    os::Rect clip;                          // while clipped
    os::Handle shellWindow = 0;
    std::vector<AutoHideBarRec> autoHideBars;
    std::array<bool, std::size_t(sim::Read::Count)> failRead{};
    std::array<std::uint64_t, std::size_t(sim::Read::Count)> readCalls{};

    // modal loops
    std::shared_ptr<const std::function<int(const sim::MessageBoxCall&)>> boxResponder;
    std::shared_ptr<const std::function<std::uint32_t(const sim::MenuCall&)>> menuResponder;
    int openMenus = 0;          // TrackPopupMenuEx calls not yet returned
    bool menuEnded = false;     // EndMenu closed the innermost open one
    std::vector<sim::MessageBoxCall> boxes;
    int openBoxes = 0;
    std::vector<sim::MenuCall> menuCalls;
    std::map<os::Handle, std::vector<os::MenuItemInfo>> menus;
    os::Handle nextMenu = 0x00020004;

    // module
    std::string moduleFileName = "C:\\Program Files\\Pointrix\\Pointrix.exe";
    std::string windowsDirectory = "C:\\Windows";
    std::vector<std::string> iconResources{"MAINICON"};
    std::vector<IconRec> liveIcons;
    os::Handle nextIcon = 0x00030004;

    // text
    std::uint32_t codePage = 932;
};

Machine& M();
std::mutex& Mu();
using Lock = std::unique_lock<std::mutex>;

// The clock; written only under the lock.
extern std::atomic<std::uint64_t> gNow;

bool OnMain();
WorkerRec* CurrentWorker();

// Main thread: until every worker is blocked in an os:: wait.
void WaitQuiet(Lock& lk);
// Moves the clock forward to t; the loops then release the workers due.
void SetClock(Lock& lk, std::uint64_t t);
// Releases the oldest worker whose deadline has come, if any.
bool ReleaseDueWorker(Lock& lk);
std::uint64_t NextWorkerDeadline();
// Advances to `end` delivering (or not) what falls due on the main thread.
void Deliver(Lock& lk, std::uint64_t end, bool dispatch);

// Keeps a point inside the clip (sim::ClipCursor), if any.
os::Point KeepInClip(const Machine& m, os::Point p);

// Messages (window.cpp), all under the lock.
bool TakeMessage(Lock& lk, os::Msg& msg);   // posted first, then a due timer
std::uint64_t NextTimerDue();

// Calls a procedure of the program, stopping any exception at this frame
// as the real system's thunk does.
os::LResult CallProc(os::WndProc proc, os::Handle hwnd, std::uint32_t msg, os::WParam w, os::LParam l) noexcept;
void ReportCallbackException() noexcept;

std::string Lower(std::string s);
void ResetHostRoot();
void EnsureHostFolderOf(const std::string& windowsPath);

}  // namespace sim::detail
