// The simulated machine's heart: the lock, the virtual clock, Reset, and the
// scheduling of worker threads against the clock.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "os/sim/machine.h"
#include "os/sim/sim_shell.h"

namespace sim::detail {

// Runs worker threads in step with a virtual clock, so that simulated time passes without real
// waiting. Shared state sits in one Machine behind one mutex; its running count holds the workers
// that are not blocked. A worker that sleeps or waits parks in Block, and the main thread, once
// running is 0, either releases a due worker or moves the clock to the next deadline. Run,
// Advance, Sleep and WaitForMultipleObjects drive that cycle from the main thread. Reset must be
// called on the main thread and gives the next case a new Machine, clock and host folder. The
// clock is atomic because it is also read without the lock.
std::atomic<std::uint64_t> gNow{0};

namespace {

// Never destroyed: a worker left behind at Reset may still wait on them when
// the program exits, and destroying a waited-on condition variable hangs.
std::condition_variable& gMainCv = *new std::condition_variable;     // a worker blocked, ended or signalled
std::condition_variable& gWorkerCv = *new std::condition_variable;   // a worker was released
// Null on a thread that CreateThread did not start; OnMain relies on that.
thread_local WorkerRec* tWorker = nullptr;
thread_local std::uint32_t tLastError = 0;
std::atomic<os::CallbackExceptionHandler> gHandler{nullptr};

// A function-local static, so a hook can be registered during static initialization, whatever the
// order of the source files.
std::vector<void (*)()>& ResetHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

// At exit, ended workers are joined; one still blocked is left behind.
struct MachineHolder {
    Machine machine;
    ~MachineHolder() {
        for (std::size_t i = 0; i < machine.threads.size(); ++i) {
            const bool ended = i < machine.workers.size() && machine.workers[i]->finished;
            if (ended) machine.threads[i].join();
            else machine.threads[i].detach();
        }
    }
};

// Hands out the same Machine on every call; it is built on first use and replaced by assignment in
// Reset.
Machine& Fresh() {
    static MachineHolder holder;
    return holder.machine;
}

// Blocks the calling worker until a waker releases it. The waker counts it
// as running again, so time cannot move on before it blocks anew.
void Block(Lock& lk, WorkerRec& w) {
    // The count drops before the wait, so a main thread in WaitQuiet can see 0 and go on. The
    // predicate is the worker's own flag, since the condition variable is shared and a
    // notification may be meant for another worker.
    w.blocked = true;
    --M().running;
    gMainCv.notify_all();
    gWorkerCv.wait(lk, [&] { return w.woken; });
    w.woken = false;
    w.blocked = false;
}

// The woken test keeps a worker from being counted twice: if an event and a deadline both hit it
// before it gets to run, the second call does nothing. A double count would leave running above 0
// and WaitQuiet waiting forever.
void Release(WorkerRec& w) {
    if (w.blocked && !w.woken) {
        w.woken = true;
        ++M().running;
        gWorkerCv.notify_all();
    }
}

// A sleeping worker has no handles (null and 0), so the search is empty and no signal can cut its
// sleep short.
bool Waits(const WorkerRec& w, os::Handle h) {
    return std::find(w.waits, w.waits + w.waitCount, h) != w.waits + w.waitCount;
}

// Releases every blocked worker that waits on h without handing it the signal. Each one calls
// TakeSignalled again when it runs, so of two workers on an auto-reset event the first to get the
// lock takes the signal and the other blocks anew.
void Signal(Lock&, os::Handle h) {
    for (auto& w : M().workers)
        if (w->blocked && Waits(*w, h)) Release(*w);
    gMainCv.notify_all();
}

// Index of the first signalled handle (taking an auto-reset event's signal),
// -1 for none, -2 for an invalid handle.
int TakeSignalled(const os::Handle* handles, std::uint32_t count) {
    // All handles are checked before any signal is taken. With a signalled auto-reset event first
    // and a closed handle second, the answer is -2 and the event stays signalled.
    for (std::uint32_t i = 0; i < count; ++i) {
        auto it = M().objects.find(handles[i]);
        // Waits on a mutex are not modelled: the program only holds one.
        if (it == M().objects.end() || it->second.closed || !it->second.mutexName.empty()) return -2;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjectRec& o = M().objects[handles[i]];
        if (o.signalled) {
            // A thread's handle stays signalled once the thread has ended, so later waits on it
            // succeed too.
            if (!o.isThread && !o.manualReset) o.signalled = false;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The body of a worker thread. An exception from entry goes to the handler instead of ending the
// program, and the worker still counts as finished.
void WorkerMain(WorkerRec* w, os::ThreadEntry entry, void* arg) {
    tWorker = w;
    try {
        entry(arg);
    } catch (...) {
        ReportCallbackException();
    }
    // Finishing, the lower count and the signal happen under one lock, so a main thread that sees
    // running at 0 also finds the thread's handle signalled.
    Lock lk(Mu());
    w->finished = true;
    --M().running;
    M().objects[w->handle].signalled = true;
    Signal(lk, w->handle);
}

// The host folder that stands for the simulated drives, with a mutex of its own. Removal uses the
// error-code form, so a failure does not throw out of the destructor.
struct HostRoot {
    std::mutex mu;
    std::filesystem::path root;
    ~HostRoot() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};
HostRoot& Root() {
    static HostRoot r;
    return r;
}

}  // namespace

// Callers that share the Machine with workers hold Mu while they use the reference.
Machine& M() { return Fresh(); }
std::mutex& Mu() {
    // Never destroyed, for the same reason as the condition variables: a worker left behind may
    // still use it at exit.
    static std::mutex& mu = *new std::mutex;
    return mu;
}

bool OnMain() { return tWorker == nullptr; }
WorkerRec* CurrentWorker() { return tWorker; }

// Gives up the lock while it waits. On return the lock is held and no worker runs, so the state
// stays put until the caller releases one or unlocks.
void WaitQuiet(Lock& lk) {
    gMainCv.wait(lk, [] { return M().running == 0; });
}

// Workers already woken are skipped, as their old deadline no longer matters. kNever when no
// blocked worker has a time limit.
std::uint64_t NextWorkerDeadline() {
    std::uint64_t next = kNever;
    for (auto& w : M().workers)
        if (w->blocked && !w->woken) next = std::min(next, w->deadline);
    return next;
}

// Never moves the clock back; an earlier or equal time is ignored.
void SetClock(Lock&, std::uint64_t t) {
    if (t > gNow.load()) gNow.store(t);
}

bool ReleaseDueWorker(Lock&) {
    // One at a time, oldest first: workers due at the same moment run in a
    // fixed order, not as the host happens to schedule them.
    const std::uint64_t now = gNow.load();
    for (auto& w : M().workers) {
        if (w->blocked && !w->woken && w->deadline <= now) {
            Release(*w);
            return true;
        }
    }
    return false;
}

// Runs the machine up to end, with window messages if dispatch is set. With end at 100 and a
// worker due at 30, the clock goes to 30, the worker runs until it blocks or ends, and then the
// clock goes on to 100. Due work is exhausted before time moves, so work due exactly at end is
// still done.
void Deliver(Lock& lk, std::uint64_t end, bool dispatch) {
    for (;;) {
        WaitQuiet(lk);
        if (ReleaseDueWorker(lk)) continue;
        os::Msg msg;
        if (dispatch && TakeMessage(lk, msg)) {
            // The lock is not recursive, and a window procedure may call functions that take it.
            lk.unlock();
            os::DispatchMessage(msg);
            lk.lock();
            continue;
        }
        if (gNow.load() >= end) return;
        std::uint64_t next = std::min(end, NextWorkerDeadline());
        // After a quit, timers no longer hold the clock back.
        if (dispatch && !M().quit) next = std::min(next, NextTimerDue());
        SetClock(lk, next);
    }
}

// Called from inside a catch block, so the handler can rethrow the current exception to examine
// it. What the handler itself throws is swallowed, since nothing may leave a noexcept function.
void ReportCallbackException() noexcept {
    if (os::CallbackExceptionHandler handler = gHandler.load()) {
        try {
            handler();
        } catch (...) {
        }
    }
}

// Keeps an exception in a window procedure from passing through the dispatching code; the message
// then counts as answered with 0.
os::LResult CallProc(os::WndProc proc, os::Handle hwnd, std::uint32_t msg, os::WParam w, os::LParam l) noexcept {
    try {
        return proc(hwnd, msg, w, l);
    } catch (...) {
        ReportCallbackException();
        return 0;
    }
}

std::string Lower(std::string s) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Deletes the previous folder with its files and makes an empty one with a new name. mkdtemp
// writes the name over the X's in tmpl itself.
void ResetHostRoot() {
    HostRoot& r = Root();
    std::lock_guard<std::mutex> g(r.mu);
    std::error_code ec;
    if (!r.root.empty()) std::filesystem::remove_all(r.root, ec);
    std::string tmpl = (std::filesystem::temp_directory_path() / "pointrix-sim-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "simulator: cannot create a temporary folder\n");
        std::abort();
    }
    r.root = tmpl;
}

// Creates the parent folders of a file, not the file: for "C:\App\x.ini" that is c/App below the
// root. Errors are ignored.
void EnsureHostFolderOf(const std::string& windowsPath) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(internal::HostPath(windowsPath)).parent_path(), ec);
}

}  // namespace sim::detail

using namespace sim::detail;

// ---- internals shared with the other parts --------------------------------

namespace sim::internal {

std::mutex& Lock() { return Mu(); }
void RegisterResetHook(void (*hook)()) { ResetHooks().push_back(hook); }
std::uint64_t Now() { return gNow.load(); }
bool OnMainThread() { return OnMain(); }

std::string HostPath(const std::string& windowsPath) {
    std::string p = windowsPath;
    std::replace(p.begin(), p.end(), '/', '\\');
    std::string drive = "c";
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        drive = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(p[0]))));
        p.erase(0, 2);
    }
    // Relative paths are relative to the current directory, which is the root of C:.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i <= p.size()) {
        std::size_t j = p.find('\\', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part == "..") {
            // A ".." at the top is dropped, so the result stays within the drive's folder.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    HostRoot& r = Root();
    std::lock_guard<std::mutex> g(r.mu);
    std::string out = (r.root / drive).string();
    for (const auto& part : parts) out += "/" + part;
    return out;
}

}  // namespace sim::internal

// ---- sim:: ------------------------------------------------------------------

namespace sim {

void Reset() {
    {
        Lock lk(Mu());
        if (!OnMain()) {
            std::fprintf(stderr, "simulator: Reset called on a worker thread\n");
            std::abort();
        }
        // Lets running workers block or end first, so that below each one is either finished or
        // blocked.
        WaitQuiet(lk);
    }
    // Ended threads are moved out and joined after the lock is released, so no join happens with
    // the machine locked.
    std::vector<std::thread> threads;
    {
        Lock lk(Mu());
        // A worker still blocked (a test that failed half-way) is left behind
        // for good: it keeps its record and never wakes, and the next case
        // starts clean instead of the whole program stopping.
        static auto* leftBehind = new std::vector<std::unique_ptr<WorkerRec>>();   // never freed
        for (std::size_t i = 0; i < M().workers.size(); ++i) {
            if (M().workers[i]->finished) {
                threads.push_back(std::move(M().threads[i]));
            } else {
                std::fprintf(stderr, "simulator: a worker thread was still blocked at Reset; left behind\n");
                M().threads[i].detach();
                leftBehind->push_back(std::move(M().workers[i]));
            }
        }
        // By now each thread was moved out or detached; destroying one that is still joinable
        // would terminate the program.
        M().threads.clear();
        M().workers.clear();
    }
    for (auto& t : threads) t.join();
    {
        Lock lk(Mu());
        // The assignment drops every simulated object at once. The reservations follow it because
        // it also replaces the containers they apply to.
        M() = Machine{};
        M().mainThread = std::this_thread::get_id();
        M().queue.Reserve(256);
        M().timers.reserve(64);
        M().cursorMoves.reserve(256);
        gNow.store(0);
    }
    // Clears the calling thread's value only, as each thread has its own.
    tLastError = 0;
    gHandler.store(nullptr);
    ResetHostRoot();
    EnsureHostFolderOf(M().moduleFileName);
    EnsureHostFolderOf(M().windowsDirectory + "\\");
    // Hooks run last and without the lock, so they find the new machine and folder in place and
    // may lock it themselves.
    for (auto hook : ResetHooks()) hook();
}

std::uint64_t Now() { return gNow.load(); }

// Run(0) leaves the clock alone but still handles waiting messages and due workers.
void Run(std::uint32_t ms) {
    Lock lk(Mu());
    Deliver(lk, gNow.load() + ms, true);
}

// Time passes for workers alone: messages stay queued, and timers do not stop the clock on its
// way.
void Advance(std::uint32_t ms) {
    Lock lk(Mu());
    Deliver(lk, gNow.load() + ms, false);
}

std::string HostPath(const std::string& windowsPath) { return internal::HostPath(windowsPath); }

// Adds to the count without making a handle, so CreateMutex then reports the name as existing, and
// closing the program's own handles does not free it.
void HoldMutexElsewhere(const std::string& name) {
    Lock lk(Mu());
    ++M().mutexHandles[name];
}

// Uses find because indexing would add an entry with 0, which MutexNames would then list.
int MutexHandles(const std::string& name) {
    Lock lk(Mu());
    const auto it = M().mutexHandles.find(name);
    return it == M().mutexHandles.end() ? 0 : it->second;
}

std::vector<std::string> MutexNames() {
    Lock lk(Mu());
    std::vector<std::string> names;
    for (const auto& [name, handles] : M().mutexHandles) names.push_back(name);
    return names;
}

// The next count calls of CreateMutex fail with this error; 0 ends the failures.
void FailCreateMutex(std::uint32_t error, int count) {
    Lock lk(Mu());
    M().failMutexError = error;
    M().failMutex = count;
}

int LiveThreads() {
    Lock lk(Mu());
    return static_cast<int>(std::count_if(M().workers.begin(), M().workers.end(),
                                          [](const auto& w) { return !w->finished; }));
}

// Counts calls of ResetEvent, those on an invalid handle included.
std::uint64_t EventResets() {
    Lock lk(Mu());
    return M().eventResets;
}

// Threads and thread handles are counted apart: a thread may run on after its handle is closed,
// and a handle may stay open after its thread has ended.
Held HeldObjects() {
    Held h;
    {
        Lock lk(Mu());
        const Machine& m = M();
        h.windows = static_cast<int>(m.windows.size());
        h.classes = static_cast<int>(m.classes.size());
        h.timers = static_cast<int>(m.timers.size());
        h.menus = static_cast<int>(m.menus.size());
        h.icons = static_cast<int>(m.liveIcons.size());
        for (const auto& w : m.workers) h.threads += !w->finished;
        for (const auto& [handle, o] : m.objects) {
            if (o.closed) continue;
            int& kind = o.isThread ? h.threadHandles : !o.mutexName.empty() ? h.mutexes : h.events;
            ++kind;
        }
    }
    // The shell keeps its own lock.
    h.libraries = LoadedLibraries();
    return h;
}

std::ostream& operator<<(std::ostream& os, const Held& h) {
    return os << "{windows " << h.windows << ", classes " << h.classes << ", timers " << h.timers << ", menus "
              << h.menus << ", icons " << h.icons << ", threads " << h.threads
              << ", thread handles " << h.threadHandles << ", events " << h.events << ", mutexes " << h.mutexes
              << ", libraries " << h.libraries << "}";
}

}  // namespace sim

// ---- os:: -------------------------------------------------------------------

namespace os {

std::uint32_t GetLastError() { return tLastError; }
void SetLastError(std::uint32_t code) { tLastError = code; }

std::string SystemErrorText(std::uint32_t code) { return "Simulated error " + std::to_string(code) + "."; }

void SetCallbackExceptionHandler(CallbackExceptionHandler handler) { gHandler.store(handler); }

// Wraps as the 32-bit system counter does: a clock of 4294967297 reads as 1.
std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(gNow.load()); }

void Sleep(std::uint32_t ms) {
    Lock lk(Mu());
    if (WorkerRec* w = CurrentWorker()) {
        if (ms == 0) return;
        // An endless sleep gets kNever, a deadline that NextWorkerDeadline reports as no deadline.
        w->deadline = ms == INFINITE_ ? kNever : gNow.load() + ms;
        w->waits = nullptr;
        w->waitCount = 0;
        while (gNow.load() < w->deadline) Block(lk, *w);
        w->deadline = kNever;
        return;
    }
    // The main thread sleeping lets time pass for the workers only.
    if (ms == INFINITE_) {
        std::fprintf(stderr, "simulator: the main thread sleeps forever\n");
        std::abort();
    }
    Deliver(lk, gNow.load() + ms, false);
}

Handle CreateThread(ThreadEntry entry, void* arg) {
    if (!entry) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    Lock lk(Mu());
    Machine& m = M();
    if (m.failCreateThread != 0) {
        // A positive count runs down with each failure; a negative one makes every call fail.
        if (m.failCreateThread > 0) --m.failCreateThread;
        lk.unlock();
        SetLastError(8);   // ERROR_NOT_ENOUGH_MEMORY
        return 0;
    }
    const Handle h = m.nextObject;
    m.nextObject += 4;
    m.objects[h].isThread = true;
    // The record lives on the heap, so the pointer given to the thread stays valid when the vector
    // grows.
    m.workers.push_back(std::make_unique<WorkerRec>());
    WorkerRec* w = m.workers.back().get();
    w->handle = h;
    // The size already includes the new worker, so the first gets an id 12 above the process id,
    // clear of the main thread's 4 above.
    w->threadId = sim::kProgramProcessId + 8 + 4 * static_cast<std::uint32_t>(m.workers.size());
    // Counted before the thread starts and under the lock, so the clock cannot move between its
    // creation and its first step.
    ++m.running;
    m.threads.emplace_back(&WorkerMain, w, entry, arg);
    return h;
}

std::uint32_t GetCurrentThreadId() {
    // The main thread is the one the shell reports for the program's windows.
    if (WorkerRec* w = CurrentWorker()) return w->threadId;
    return sim::kProgramProcessId + 4;
}

Handle CreateEvent(bool manualReset, bool initialState) {
    Lock lk(Mu());
    const Handle h = M().nextObject;
    M().nextObject += 4;
    ObjectRec& o = M().objects[h];
    o.manualReset = manualReset;
    o.signalled = initialState;
    return h;
}

Handle CreateMutex(const std::string& name) {
    Lock lk(Mu());
    Machine& m = M();
    if (m.failMutex > 0) {
        --m.failMutex;
        const std::uint32_t error = m.failMutexError;
        lk.unlock();
        SetLastError(error);
        return 0;
    }
    // Object names are case-sensitive.
    const bool existed = m.mutexHandles[name]++ > 0;
    const Handle h = m.nextObject;
    m.nextObject += 4;
    m.objects[h].mutexName = name;
    lk.unlock();
    SetLastError(existed ? ERROR_ALREADY_EXISTS_ : ERROR_SUCCESS_);
    return h;
}

// Call with the lock held. Closed handles, threads and mutexes give null, which SetEvent and
// ResetEvent turn into an invalid-handle error.
static ObjectRec* FindEvent(Handle h) {
    auto it = M().objects.find(h);
    if (it == M().objects.end() || it->second.closed || it->second.isThread || !it->second.mutexName.empty())
        return nullptr;
    return &it->second;
}

bool SetEvent(Handle event) {
    Lock lk(Mu());
    ObjectRec* o = FindEvent(event);
    if (!o) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // Set before Signal, since released workers look at this flag again.
    o->signalled = true;
    Signal(lk, event);
    return true;
}

bool ResetEvent(Handle event) {
    Lock lk(Mu());
    ++M().eventResets;
    ObjectRec* o = FindEvent(event);
    if (!o) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    o->signalled = false;
    return true;
}

// Waits for any one of the handles. A worker blocks until it is released; the main thread drives
// the clock itself and dispatches no messages meanwhile.
std::uint32_t WaitForMultipleObjects(const Handle* handles, std::uint32_t count, std::uint32_t ms) {
    if (!handles || count == 0 || count > 64) {
        SetLastError(kErrorInvalidParameter);
        return WAIT_FAILED_;
    }
    Lock lk(Mu());
    const std::uint64_t deadline = ms == INFINITE_ ? kNever : gNow.load() + ms;
    WorkerRec* w = CurrentWorker();
    if (w) {
        w->deadline = deadline;
        // Points at the caller's array, which outlives the wait because the caller is inside this
        // call; it is cleared again before returning.
        w->waits = handles;
        w->waitCount = count;
    }
    std::uint32_t result;
    for (;;) {
        if (!w) {
            WaitQuiet(lk);
            if (ReleaseDueWorker(lk)) continue;
        }
        // Looked at before the deadline, so a signal that comes at the very moment of the time-out
        // wins, and a wait of 0 works as a poll.
        const int i = TakeSignalled(handles, count);
        if (i == -2) {
            SetLastError(kErrorInvalidHandle);
            result = WAIT_FAILED_;
            break;
        }
        if (i >= 0) {
            result = WAIT_OBJECT_0_ + static_cast<std::uint32_t>(i);
            break;
        }
        if (gNow.load() >= deadline) {
            result = WAIT_TIMEOUT_;
            break;
        }
        if (w) {
            Block(lk, *w);
            continue;
        }
        // The main thread waits: everyone else is blocked, so the next thing
        // that can happen is a worker's deadline or the wait's own.
        const std::uint64_t next = std::min(deadline, NextWorkerDeadline());
        // No worker has a deadline and the wait has none, so nothing could end it; it fails
        // instead of hanging.
        if (next == kNever) {
            SetLastError(kErrorPossibleDeadlock);
            result = WAIT_FAILED_;
            break;
        }
        // For a wait of 100 begun at 0 with a worker due at 40, the clock stops at 40. If that
        // worker sets the event, the wait returns with the clock still at 40.
        SetClock(lk, next);
    }
    if (w) {
        w->deadline = kNever;
        w->waits = nullptr;
        w->waitCount = 0;
    }
    return result;
}

bool CloseHandle(Handle h) {
    Lock lk(Mu());
    auto it = M().objects.find(h);
    if (it == M().objects.end() || it->second.closed) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    // The record stays, marked closed, so a second close is recognized and a thread still running
    // can mark its own handle at its end. Closing a thread's handle does not stop the thread.
    it->second.closed = true;
    // The name goes with its last handle, after which CreateMutex treats it as new.
    if (const std::string& name = it->second.mutexName; !name.empty() && --M().mutexHandles[name] == 0)
        M().mutexHandles.erase(name);
    return true;
}

}  // namespace os
