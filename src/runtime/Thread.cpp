#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

#include "runtime/Classes.h"
#include "runtime/Internal.h"

namespace {

// One call handed to the main thread; it lives on the waiting worker's stack.
struct SyncCall {
    const TThread* owner;
    const std::function<void()>* method;
    std::exception_ptr error;
    os::Handle done;
};

std::atomic<std::uint32_t> g_mainThreadId{0};
std::atomic<os::Handle> g_syncEvent{0};
// Set by Synchronize after its SetEvent: the loop resets the event only
// then, since under Wine every reset is a server round trip.
std::atomic<bool> g_syncSignalled{false};
std::atomic<os::Handle> g_wakeWindow{0};
std::mutex g_syncLock;
std::vector<SyncCall*> g_syncQueue;
// The calls the main thread is running now, innermost last (main thread only).
std::vector<const SyncCall*> g_runningCalls;

}  // namespace

namespace rt {

void InitThreads() {
    g_mainThreadId = os::GetCurrentThreadId();
    g_syncEvent = os::CreateEvent(true, false);
    g_syncSignalled = false;
    std::lock_guard lock(g_syncLock);
    g_syncQueue.clear();
}

void DoneThreads() {
    g_wakeWindow = 0;
    if (os::Handle e = g_syncEvent.exchange(0)) os::CloseHandle(e);
}

void SetWakeWindow(os::Handle hwnd) { g_wakeWindow = hwnd; }

}  // namespace rt

bool IsMainThread() { return os::GetCurrentThreadId() == g_mainThreadId.load(); }

os::Handle SyncEvent() { return g_syncEvent.load(); }

namespace {

// Before taking the queue: a call queued after the reset signals again, so
// none is left waiting without a signal.
void ResetSyncEvent(bool always) {
    if (g_syncSignalled.exchange(false) || always)
        if (os::Handle e = g_syncEvent.load()) os::ResetEvent(e);
}

bool RunSyncQueue() {
    bool ran = false;
    // One call at a time: a call may wait for another thread (a handler that
    // frees a component and so ends its thread), and a call that thread has
    // already handed over must stay in the queue for that wait to run it.
    for (;;) {
        SyncCall* call;
        {
            std::lock_guard lock(g_syncLock);
            if (g_syncQueue.empty()) break;
            call = g_syncQueue.front();
            g_syncQueue.erase(g_syncQueue.begin());
        }
        g_runningCalls.push_back(call);
        try {
            (*call->method)();
        } catch (...) {
            // Goes back to the thread that handed the call over.
            call->error = std::current_exception();
        }
        g_runningCalls.pop_back();
        os::SetEvent(call->done);
        ran = true;
    }
    return ran;
}

}  // namespace

bool CheckSynchronize() {
    if (!IsMainThread()) return false;
    ResetSyncEvent(false);
    return RunSyncQueue();
}

// ---- TThread -------------------------------------------------------------------

TThread::TThread() {
    FResumeEvent = os::CreateEvent(false, false);
    if (!FResumeEvent) RaiseLastOSError();
    FTerminateEvent = os::CreateEvent(true, false);
    if (!FTerminateEvent) {
        const std::uint32_t code = os::GetLastError();
        os::CloseHandle(FResumeEvent);
        RaiseLastOSError(code);
    }
}

TThread::~TThread() {
    try {
        // Resumed unconditionally: a thread on its way to suspending itself
        // keeps this wake-up and returns from Suspend at once.
        Terminate();
        // A thread freeing itself (FreeOnTerminate) has ended its Execute.
        if (FStarted && os::GetCurrentThreadId() != FThreadId.load()) {
            Resume();
            WaitFor();
        }
    } catch (...) {
        // A destructor reports nothing; the thread has ended or never will.
    }
    if (FHandle) os::CloseHandle(FHandle);
    if (FSyncDone) os::CloseHandle(FSyncDone);
    os::CloseHandle(FResumeEvent);
    os::CloseHandle(FTerminateEvent);
}

void TThread::Terminate() {
    FTerminated.store(true);
    os::SetEvent(FTerminateEvent);
}

TThread::TWaitEnd TThread::WaitUnlessTerminatedOr(os::Handle wake, std::uint32_t ms) {
    if (Terminated()) return TWaitEnd::Terminated;
    const os::Handle events[] = {FTerminateEvent, wake};
    const std::uint32_t r = os::WaitForMultipleObjects(events, 2, ms);
    if (Terminated()) return TWaitEnd::Terminated;
    return r == os::WAIT_OBJECT_0_ + 1 ? TWaitEnd::Woken : TWaitEnd::Timeout;
}

void TThread::Entry(void* self) {
    auto* thread = static_cast<TThread*>(self);
    thread->FThreadId.store(os::GetCurrentThreadId());
    try {
        if (!thread->Terminated()) thread->Execute();
    } catch (...) {
        // An exception ends the thread; nobody is there to report it to.
    }
    bool freeSelf;
    {
        std::lock_guard lock(thread->FLock);
        thread->FEnded = true;
        thread->FFinished.store(true);
        freeSelf = thread->FFreeOnTerminate;
    }
    // Without FreeOnTerminate the owner may free the object from here on.
    if (freeSelf) delete thread;
}

void TThread::FreeOnTerminate() {
    bool now;
    {
        std::lock_guard lock(FLock);
        now = !FStarted || FEnded;
        FFreeOnTerminate = !now;
    }
    if (now) delete this;
}

bool TThread::Started() {
    std::lock_guard lock(FLock);
    return FStarted;
}

void FreeThread(TThread* thread) {
    if (!thread) return;
    if (!thread->Started()) {
        // Never running (its start may have failed): nothing to end, and
        // nothing to start now.
        delete thread;
        return;
    }
    thread->Terminate();
    // Unconditionally: a thread on its way to pausing itself keeps the wake-up.
    thread->Resume();
    if (thread->SynchronizeRunning()) {
        thread->FreeOnTerminate();
        return;
    }
    thread->WaitFor();
    delete thread;
}

bool TThread::SynchronizeRunning() const {
    if (!IsMainThread()) return false;
    for (const SyncCall* call : g_runningCalls)
        if (call->owner == this) return true;
    return false;
}

void TThread::Resume() {
    bool start = false;
    bool wake = false;
    {
        std::lock_guard lock(FLock);
        if (!FStarted) {
            FStarted = true;
            start = true;
        } else if (FParked) {
            FParked = false;
            wake = true;
        } else {
            // Not parked: the thread may be on its way to suspending itself,
            // even if a pause asked for from outside is still pending (that
            // pause is called off here); its next self-Suspend keeps this one.
            FWakePending = true;
        }
        FSuspended.store(false);
    }
    // System calls outside the lock: a woken thread may run before they return.
    if (start) {
        FHandle = os::CreateThread(&TThread::Entry, this);
        if (!FHandle) {
            const std::uint32_t code = os::GetLastError();
            std::lock_guard lock(FLock);
            FStarted = false;
            FSuspended.store(true);
            RaiseLastOSError(code);
        }
    } else if (wake) {
        os::SetEvent(FResumeEvent);
    }
}

void TThread::Suspend() {
    {
        std::lock_guard lock(FLock);
        if (os::GetCurrentThreadId() != FThreadId.load()) {
            if (FStarted && !FFinished.load()) {
                FSuspended.store(true);
                FWakePending = false;
            }
            return;
        }
        if (FWakePending) {
            FWakePending = false;
            return;
        }
        FSuspended.store(true);
        FParked = true;
    }
    // The event keeps a Resume that lands between the unlock and the wait.
    os::WaitForSingleObject(FResumeEvent, os::INFINITE_);
}

void TThread::ParkIfPauseRequested() {
    {
        std::lock_guard lock(FLock);
        if (!FSuspended.load()) return;
        FParked = true;
    }
    os::WaitForSingleObject(FResumeEvent, os::INFINITE_);
}

std::uint32_t TThread::WaitFor() {
    if (!FHandle) return ReturnValue;
    if (IsMainThread()) {
        const os::Handle handles[2] = {FHandle, SyncEvent()};
        const std::uint32_t count = handles[1] ? 2 : 1;
        for (;;) {
            // Reset even when not flagged: a worker between its SetEvent and
            // its flag would leave a signal that makes this wait spin.
            ResetSyncEvent(true);
            // First the calls already waiting: inside an outer call (a handler
            // that frees a component) their signal has been taken already.
            RunSyncQueue();
            const std::uint32_t r = os::WaitForMultipleObjects(handles, count, os::INFINITE_);
            if (r == os::WAIT_OBJECT_0_) break;
            if (r == os::WAIT_OBJECT_0_ + 1) continue;
            RaiseLastOSError();
        }
    } else if (os::WaitForSingleObject(FHandle, os::INFINITE_) == os::WAIT_FAILED_) {
        RaiseLastOSError();
    }
    return ReturnValue;
}

void TThread::Synchronize(const std::function<void()>& Method) {
    if (IsMainThread()) {
        Method();
        return;
    }
    ParkIfPauseRequested();
    // Kept for the thread's next calls: one at a time, each waited for.
    if (!FSyncDone) FSyncDone = os::CreateEvent(false, false);
    if (!FSyncDone) RaiseLastOSError();
    SyncCall call{this, &Method, nullptr, FSyncDone};
    {
        std::lock_guard lock(g_syncLock);
        g_syncQueue.push_back(&call);
    }
    if (os::Handle e = g_syncEvent.load()) os::SetEvent(e);
    // After the SetEvent, so that the reset that takes the flag follows the
    // signal: no signal is left with no reset to come.
    g_syncSignalled = true;
    // Wakes a main thread that sits in GetMessage.
    if (os::Handle w = g_wakeWindow.load()) os::PostMessage(w, os::WM_NULL, 0, 0);
    os::WaitForSingleObject(call.done, os::INFINITE_);
    if (call.error) std::rethrow_exception(call.error);
}
