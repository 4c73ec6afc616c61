// Simulated windows, classes, the main thread's message queue and timers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "os/sim/machine.h"

namespace sim::detail {

// Only ever grows. Messages are copied oldest first into slots from 0, which is why head_ can
// restart at 0. With 16 slots, head_ at 14 and three messages, those in slots 14, 15 and 0 move to
// 0, 1 and 2.
void MessageRing::Reserve(std::size_t n) {
    if (n <= buf_.size()) return;
    std::vector<os::Msg> grown(n);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = buf_[(head_ + i) % buf_.size()];
    buf_.swap(grown);
    head_ = 0;
}

void MessageRing::Push(const os::Msg& m) {
    // Growing has to come before the modulo below, since a ring that has never held anything has
    // size 0. The size goes 16, 32, 64 and so on.
    if (count_ == buf_.size()) Reserve(std::max<std::size_t>(16, buf_.size() * 2));
    buf_[(head_ + count_) % buf_.size()] = m;
    ++count_;
}

// Needs a non-empty ring, because count_ would wrap below zero; callers test Empty() under the
// same lock first.
os::Msg MessageRing::Pop() {
    os::Msg m = buf_[head_];
    head_ = (head_ + 1) % buf_.size();
    --count_;
    return m;
}

// Compacts in place and keeps the order. The write position kept never passes the read position i,
// so no unread message is overwritten. Removing A from A, B, A, C puts B first and C second and
// leaves a count of 2.
void MessageRing::RemoveFor(os::Handle hwnd) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const os::Msg m = buf_[(head_ + i) % buf_.size()];
        if (m.hwnd != hwnd) buf_[(head_ + kept++) % buf_.size()] = m;
    }
    count_ = kept;
}

// With no timers the result is kNever, so a caller can take the minimum with other deadlines
// without a special case.
std::uint64_t NextTimerDue() {
    std::uint64_t next = kNever;
    for (const auto& t : M().timers) next = std::min(next, t.due);
    return next;
}

// The unnamed parameter makes the caller prove that it holds the lock. False means either a
// pending quit or nothing due at the current clock, so GetMessage and PeekMessage deal with the
// quit before they call this.
bool TakeMessage(Lock&, os::Msg& msg) {
    Machine& m = M();
    if (!m.queue.Empty()) {
        msg = m.queue.Pop();
        return true;
    }
    // A pending quit comes before any timer.
    if (m.quit) return false;
    // A timer is only a flag until the queue is empty; however late, it
    // yields one WM_TIMER and then waits for its next multiple of the interval.
    const std::uint64_t now = gNow.load();
    TimerRec* due = nullptr;
    // The earliest due timer wins; on a tie the strict comparison keeps the one that stands first
    // in the list.
    for (auto& t : m.timers)
        if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (!due) return false;
    // The next due time is strictly after now, so one clock reading cannot yield the same timer
    // twice. With start 1000, interval 50 and now 1120 it is 1000 + (120 / 50 + 1) * 50 = 1150;
    // the ticks of 1050 and 1100 merge into this one message.
    due->due = due->start + ((now - due->start) / due->interval + 1) * due->interval;
    msg = os::Msg{due->hwnd, os::WM_TIMER, due->id, reinterpret_cast<os::LParam>(due->proc)};
    return true;
}

}  // namespace sim::detail

using namespace sim::detail;

namespace {

constexpr std::uint32_t kErrorNotEnoughMemory = 8;

// Call with the lock held. The pointer leads into the window table, so copy out what is needed
// before releasing the lock to run a window procedure, which may destroy the window.
WindowRec* Find(os::Handle hwnd) {
    auto it = M().windows.find(hwnd);
    return it == M().windows.end() ? nullptr : &it->second;
}

void Post(const os::Msg& msg) { M().queue.Push(msg); }

// Queues a separate copy for each window without a parent. The caller holds the lock.
void PostToTopLevel(std::uint32_t msg, os::WParam w, os::LParam l) {
    for (const auto& [h, win] : M().windows)
        if (win.parent == 0) Post(os::Msg{h, msg, w, l});
}

sim::WindowInfo Info(const WindowRec& w) {
    sim::WindowInfo i;
    i.hwnd = w.hwnd;
    i.className = w.className;
    i.title = w.title;
    i.style = w.style;
    i.exStyle = w.exStyle;
    i.visible = w.visible;
    i.iconic = w.iconic;
    i.everShown = w.everShown;
    return i;
}

// Calls a window procedure as the delivery of a sent or a posted message, so
// that DefWindowProc can tell which way the message came.
os::LResult CallDelivering(os::WndProc proc, const os::Msg& m, bool sent) {
    // Deliveries nest, as a procedure may send another message while it handles one. Each call
    // keeps the outer record on its own stack and puts it back at the end.
    Delivery outer;
    {
        Lock lk(Mu());
        const bool foregroundInput = m.message == os::WM_INPUT && m.wParam == kRimInput;
        outer = std::exchange(M().delivering, Delivery{m.hwnd, m.message, sent, foregroundInput});
    }
    // Runs without the lock, because the procedure calls os:: functions that take it.
    const os::LResult result = CallProc(proc, m.hwnd, m.message, m.wParam, m.lParam);
    Lock lk(Mu());
    // Nested deliveries have restored the record by now, so it describes this message again.
    // Foreground input that DefWindowProc did not see for this window counts as kept; the test
    // must come before the outer record is put back.
    if (M().delivering.foregroundInput && !M().delivering.passedOn) ++M().rawInputKept;
    M().delivering = outer;
    return result;
}

[[noreturn]] void Unsupported(const char* what) {
    std::fprintf(stderr, "simulator: %s\n", what);
    std::abort();
}

}  // namespace

namespace os {

bool RegisterClass(const WndClass& wc) {
    if (!wc.proc || wc.className.empty()) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    Lock lk(Mu());
    // The lower-cased name is the key, so names match in any case, while the stored record keeps
    // the spelling it was registered with. If the key is taken, emplace leaves the first class as
    // it is.
    auto [it, added] = M().classes.emplace(Lower(wc.className), wc);
    if (!added) {
        lk.unlock();
        SetLastError(kErrorClassAlreadyExists);
        return false;
    }
    return true;
}

bool UnregisterClass(const std::string& className, Handle) {
    Lock lk(Mu());
    const std::string key = Lower(className);
    auto it = M().classes.find(key);
    std::uint32_t error = 0;
    if (it == M().classes.end()) {
        error = kErrorClassDoesNotExist;
    } else if (std::any_of(M().windows.begin(), M().windows.end(),
                           [&](const auto& w) { return Lower(w.second.className) == key; })) {
        error = kErrorClassHasWindows;
    } else {
        M().classes.erase(it);
        return true;
    }
    SetLastError(error);
    return false;
}

Handle CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                      std::uint32_t style, int, int, int, int, Handle parent, Handle, Handle) {
    Handle hwnd;
    WndProc proc;
    {
        Lock lk(Mu());
        // A planned failure comes before the checks of class and parent. A positive count runs
        // down by one a call; a negative one fails every call until it is set again.
        if (M().failCreateWindow != 0) {
            if (M().failCreateWindow > 0) --M().failCreateWindow;
            SetLastError(kErrorNotEnoughMemory);
            return 0;
        }
        auto it = M().classes.find(Lower(className));
        if (it == M().classes.end()) {
            SetLastError(kErrorCannotFindClass);
            return 0;
        }
        if (parent && !Find(parent)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
            return 0;
        }
        hwnd = M().nextWindow;
        M().nextWindow += 4;
        WindowRec& w = M().windows[hwnd];
        w.hwnd = hwnd;
        w.className = it->second.className;
        w.title = title;
        w.proc = proc = it->second.proc;
        w.style = style;
        w.exStyle = exStyle;
        w.parent = parent;
        // A window created with the visible style counts as shown at once, without a ShowWindow
        // call.
        w.visible = w.everShown = (style & kWsVisible) != 0;
    }
    // The record is already in the table, so the procedure can use its own handle during
    // WM_CREATE. An answer of -1 refuses the window, which then goes through the full
    // DestroyWindow, WM_DESTROY included.
    if (CallProc(proc, hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    return hwnd;
}

// The window hears WM_DESTROY while it and its children still exist; then the children go, and its
// own record last.
bool DestroyWindow(Handle hwnd) {
    WndProc proc;
    {
        Lock lk(Mu());
        WindowRec* w = Find(hwnd);
        // The flag makes a second call from inside the WM_DESTROY handler fail instead of
        // recursing.
        if (!w || w->destroying) {
            lk.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
            return false;
        }
        w->destroying = true;
        proc = w->proc;
    }
    CallProc(proc, hwnd, WM_DESTROY, 0, 0);
    std::vector<Handle> children;
    {
        Lock lk(Mu());
        // Collected after WM_DESTROY, so children the handler destroyed itself are left out. The
        // handles are copied first because each destruction erases from this table and needs the
        // lock free.
        for (const auto& [h, w] : M().windows)
            if (w.parent == hwnd) children.push_back(h);
    }
    for (Handle child : children) DestroyWindow(child);
    Lock lk(Mu());
    Machine& m = M();
    m.windows.erase(hwnd);
    std::erase_if(m.timers, [&](const TimerRec& t) { return t.hwnd == hwnd; });
    // Also drops what the WM_DESTROY handler posted to this window. A quit posted there survives,
    // since it is a flag and not a queue entry.
    m.queue.RemoveFor(hwnd);
    if (m.foreground == hwnd) m.foreground = 0;
    return true;
}

bool IsWindow(Handle hwnd) {
    Lock lk(Mu());
    return Find(hwnd) != nullptr;
}

LResult DefWindowProc(Handle hwnd, std::uint32_t msg, WParam wParam, LParam) {
    switch (msg) {
    case WM_SYSCOMMAND: {
        Lock lk(Mu());
        WindowRec* w = Find(hwnd);
        const Delivery& d = M().delivering;
        // Counts as sent only if the delivery under way is this very command to this window. A
        // posted command, or one passed in while another message is handled, is recorded as not
        // sent.
        M().systemCommands.Add({hwnd, wParam, d.sent && d.hwnd == hwnd && d.msg == WM_SYSCOMMAND});
        // The low four bits of the command are the system's own and are masked off: 0xF022 still
        // means SC_MINIMIZE, 0xF020.
        switch (wParam & 0xFFF0) {
        case SC_SCREENSAVE: ++M().screenSaverRequests; break;
        case SC_MINIMIZE: if (w) w->iconic = true; break;
        case SC_RESTORE: if (w) w->iconic = false; break;
        default: break;
        }
        return 0;
    }
    case WM_INPUT: {
        Lock lk(Mu());
        Delivery& d = M().delivering;
        // CallDelivering reads this mark once the procedure has returned.
        if (d.hwnd == hwnd && d.msg == WM_INPUT) d.passedOn = true;
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        // Agrees to the end of the session, so a program refuses only by answering the message
        // itself.
        return 1;
    default:
        return 0;
    }
}

// Runs the procedure directly on the caller's stack, ahead of everything in the queue.
LResult SendMessage(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
    WndProc proc;
    {
        Lock lk(Mu());
        // Windows live on the main thread and the program sends only from there.
        if (CurrentWorker()) Unsupported("SendMessage from a worker thread is not simulated");
        WindowRec* w = Find(hwnd);
        if (!w) {
            lk.unlock();
            SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
            return 0;
        }
        proc = w->proc;
    }
    return CallDelivering(proc, Msg{hwnd, msg, wParam, lParam}, true);
}

bool PostMessage(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
    Lock lk(Mu());
    if (hwnd == kHwndBroadcast) {
        PostToTopLevel(msg, wParam, lParam);
        return true;
    }
    // A null handle is accepted and queued as a message for the thread; DispatchMessage later
    // finds no window for it and drops it, unless it is a timer message with a procedure.
    if (hwnd && !Find(hwnd)) {
        lk.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
        return false;
    }
    Post(Msg{hwnd, msg, wParam, lParam});
    return true;
}

// Sets a flag beside the queue, so posted messages, even later ones, come out before WM_QUIT. A
// second call before delivery only replaces the exit code.
void PostQuitMessage(int exitCode) {
    Lock lk(Mu());
    M().quit = true;
    M().quitCode = exitCode;
}

// Returns 1 for a message, 0 for WM_QUIT and -1 for an error. Each round looks at posted messages,
// then the quit, then due timers, and moves the clock only when all three have nothing.
int GetMessage(Msg& msg) {
    Lock lk(Mu());
    if (CurrentWorker()) {
        lk.unlock();
        SetLastError(kErrorInvalidParameter);
        return -1;
    }
    for (;;) {
        WaitQuiet(lk);
        // A released worker sends the loop back to the wait, before the queue is looked at.
        if (ReleaseDueWorker(lk)) continue;
        if (!M().queue.Empty()) {
            msg = M().queue.Pop();
            return 1;
        }
        if (M().quit) {
            // Cleared so that one PostQuitMessage yields one WM_QUIT.
            M().quit = false;
            msg = Msg{0, WM_QUIT, static_cast<WParam>(M().quitCode), 0};
            return 0;
        }
        if (TakeMessage(lk, msg)) return 1;
        // Virtual time jumps to the nearest deadline. With a timer due at 1050 and a worker's
        // deadline at 1030 the clock goes to 1030, and the next round looks at everything afresh.
        const std::uint64_t next = std::min(NextTimerDue(), NextWorkerDeadline());
        if (next == kNever) {
            // Nothing could ever arrive: a real loop would hang here.
            lk.unlock();
            SetLastError(kErrorPossibleDeadlock);
            return -1;
        }
        SetClock(lk, next);
    }
}

// Takes the message off the queue and never moves the clock, so a timer shows up only if it is
// already due. Unlike GetMessage it returns true for WM_QUIT, which the caller has to recognise by
// the message number.
bool PeekMessage(Msg& msg) {
    Lock lk(Mu());
    if (CurrentWorker()) return false;
    do {
        WaitQuiet(lk);
    } while (ReleaseDueWorker(lk));
    if (!M().queue.Empty()) {
        msg = M().queue.Pop();
        return true;
    }
    if (M().quit) {
        M().quit = false;
        msg = Msg{0, WM_QUIT, static_cast<WParam>(M().quitCode), 0};
        return true;
    }
    return TakeMessage(lk, msg);
}

void TranslateMessage(const Msg&) {}

LResult DispatchMessage(const Msg& msg) {
    // A timer with its own procedure needs no window, so none is looked up. The procedure gets the
    // tick count in place of its own address, and the delivery record stays untouched.
    if (msg.message == WM_TIMER && msg.lParam != 0) {
        auto proc = reinterpret_cast<WndProc>(msg.lParam);
        return CallProc(proc, msg.hwnd, WM_TIMER, msg.wParam, static_cast<LParam>(GetTickCount()));
    }
    WndProc proc;
    {
        Lock lk(Mu());
        WindowRec* w = Find(msg.hwnd);
        // The window may have been destroyed after the message was taken from the queue.
        if (!w) return 0;
        proc = w->proc;
    }
    return CallDelivering(proc, msg, false);
}

std::uint32_t RegisterWindowMessage(const std::string& name) {
    if (name.empty()) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    Lock lk(Mu());
    auto [it, added] = M().messageNames.emplace(Lower(name), M().nextMessage);
    // A number is used up only by a new name; the same name in any case gets the number it had
    // before.
    if (added) ++M().nextMessage;
    return it->second;
}

bool SetForegroundWindow(Handle hwnd) {
    Lock lk(Mu());
    // Recorded before the window is looked up, so failed attempts show in ForegroundCalls too.
    M().foregroundCalls.Add({hwnd, gNow.load()});
    if (!Find(hwnd)) return false;
    M().foreground = hwnd;
    return true;
}

bool ShowWindow(Handle hwnd, int cmdShow) {
    Lock lk(Mu());
    WindowRec* w = Find(hwnd);
    if (!w) {
        lk.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
        return false;
    }
    // The result is the earlier visibility and not success: showing a hidden window returns false.
    const bool wasVisible = w->visible;
    switch (cmdShow) {
    case SW_HIDE: w->visible = false; break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->visible = true; w->iconic = true; break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: w->visible = true; w->iconic = false; break;
    // Other commands show the window and leave its minimised state alone, as SW_HIDE does.
    default: w->visible = true; break;
    }
    if (w->visible) w->everShown = true;
    return wasVisible;
}

bool IsIconic(Handle hwnd) {
    Lock lk(Mu());
    WindowRec* w = Find(hwnd);
    return w && w->iconic;
}

bool IsWindowVisible(Handle hwnd) {
    Lock lk(Mu());
    WindowRec* w = Find(hwnd);
    return w && w->visible;
}

std::uint32_t GetDoubleClickTime() {
    Lock lk(Mu());
    return M().doubleClickTime;
}

std::uintptr_t SetTimer(Handle hwnd, std::uintptr_t id, std::uint32_t ms, WndProc timerProc) {
    Lock lk(Mu());
    Machine& m = M();
    std::uint32_t error = 0;
    if (m.failSetTimer != 0) {
        if (m.failSetTimer > 0) --m.failSetTimer;
        error = kErrorNoSystemResources;
    } else if (hwnd && !Find(hwnd)) {
        error = ERROR_INVALID_WINDOW_HANDLE_;
    }
    if (error) {
        lk.unlock();
        SetLastError(error);
        return 0;
    }
    // Captures id by reference, so the search below tests each newly drawn id.
    auto same = [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; };
    auto it = std::find_if(m.timers.begin(), m.timers.end(), same);
    // With no window, an id that matches no running thread timer is replaced, and the caller must
    // use the returned one to kill the timer.
    if (hwnd == 0 && it == m.timers.end()) {
        // A thread timer gets an id of the system's choosing.
        do {
            id = m.nextThreadTimer++;
        } while (std::any_of(m.timers.begin(), m.timers.end(), same));
    }
    // The same window and id restart the existing timer in its place in the list instead of adding
    // a second.
    if (it == m.timers.end()) {
        m.timers.push_back(TimerRec{});
        it = std::prev(m.timers.end());
    }
    const std::uint64_t now = gNow.load();
    it->hwnd = hwnd;
    it->id = id;
    it->ms = ms;
    // Short intervals are raised to the minimum, while ms keeps the requested value for Timers().
    it->interval = std::max(ms, kMinTimerMs);
    it->proc = timerProc;
    it->start = now;
    it->due = now + it->interval;
    return id;
}

// Timer messages are made on demand and do not wait in the queue, so a killed timer leaves none
// behind.
bool KillTimer(Handle hwnd, std::uintptr_t id) {
    Lock lk(Mu());
    const auto removed = std::erase_if(M().timers, [&](const TimerRec& t) { return t.hwnd == hwnd && t.id == id; });
    if (removed == 0) {
        lk.unlock();
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    return true;
}

}  // namespace os

namespace sim {

std::vector<WindowInfo> Windows() {
    Lock lk(Mu());
    std::vector<WindowInfo> out;
    for (const auto& [h, w] : M().windows) out.push_back(Info(w));
    return out;
}

WindowInfo Window(os::Handle hwnd) {
    Lock lk(Mu());
    WindowRec* w = Find(hwnd);
    // An unknown handle gives a default record rather than an error.
    return w ? Info(*w) : WindowInfo{};
}

bool ClassRegistered(const std::string& className) {
    Lock lk(Mu());
    return M().classes.count(Lower(className)) != 0;
}

os::WndClass RegisteredClass(const std::string& className) {
    Lock lk(Mu());
    auto it = M().classes.find(Lower(className));
    return it == M().classes.end() ? os::WndClass{} : it->second;
}

void Broadcast(std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    Lock lk(Mu());
    PostToTopLevel(msg, wParam, lParam);
}

std::vector<TopLevelAnswer> SendToTopLevel(std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    constexpr std::uint32_t kChild = 0x40000000u;   // WS_CHILD
    std::vector<os::Handle> targets;
    {
        // Handles are collected first, because the procedures run without the lock and may create
        // or destroy windows; one created meanwhile is not asked. The test goes by style, so a
        // window with a parent but without WS_CHILD is included.
        Lock lk(Mu());
        for (const auto& [h, win] : M().windows)
            if (!(win.style & kChild)) targets.push_back(h);
    }
    std::vector<TopLevelAnswer> answers;
    for (os::Handle h : targets) {
        bool live;
        {
            Lock lk(Mu());
            live = Find(h) != nullptr;
        }
        // One the program destroyed on the way gets nothing, as with the system.
        if (live) answers.push_back({h, os::SendMessage(h, msg, wParam, lParam)});
    }
    return answers;
}

os::Handle ForegroundWindow() {
    Lock lk(Mu());
    return M().foreground;
}

std::vector<ForegroundCall> ForegroundCalls() {
    Lock lk(Mu());
    return M().foregroundCalls.Items();
}

// Counts the SC_SCREENSAVE commands that reached DefWindowProc; one the program handled itself
// does not appear.
int ScreenSaverRequests() {
    Lock lk(Mu());
    return M().screenSaverRequests;
}

std::vector<SystemCommand> SystemCommands() {
    Lock lk(Mu());
    return M().systemCommands.Items();
}

std::vector<TimerInfo> Timers() {
    Lock lk(Mu());
    std::vector<TimerInfo> out;
    for (const auto& t : M().timers) out.push_back(TimerInfo{t.hwnd, t.id, t.ms, t.proc != nullptr});
    return out;
}

// A positive count fails that many calls, a negative one every call, and 0 ends the failures.
void FailSetTimer(int count) {
    Lock lk(Mu());
    M().failSetTimer = count;
}

void FailCreateWindow(int count) {
    Lock lk(Mu());
    M().failCreateWindow = count;
}

void FailCreateThread(int count) {
    Lock lk(Mu());
    M().failCreateThread = count;
}

void SetDoubleClickTime(std::uint32_t ms) {
    Lock lk(Mu());
    M().doubleClickTime = ms;
}

}  // namespace sim
