// Objects, components, string lists and threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"
#include "runtime/SysUtils.h"

class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
};

// A method reference: called only when assigned. Capturing `this` alone keeps
// it within std::function's small buffer, so neither binding nor calling
// allocates.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Calls a stored event through a copy: a handler may free or replace the
// object that holds it, and its captures must outlive the call.
template <class Event, class... Args>
void CallEvent(const Event& event, Args&&... args) {
    if (!event) return;
    const Event call = event;
    call(std::forward<Args>(args)...);
}

// Lets code that calls out (an event, a sent message) learn whether the
// object it runs for was destroyed meanwhile, without touching the object.
// The object holds a TLifeMark; the caller keeps a TLifeGuard on its stack
// around the call out. Main thread only.
class TLifeGuard;
class TLifeMark {
public:
    TLifeMark() = default;
    TLifeMark(const TLifeMark&) = delete;
    TLifeMark& operator=(const TLifeMark&) = delete;
    ~TLifeMark();

private:
    friend class TLifeGuard;
    TLifeGuard* FTop = nullptr;
};

class TLifeGuard {
public:
    explicit TLifeGuard(TLifeMark& mark) : FMark(&mark), FPrev(mark.FTop) { mark.FTop = this; }
    ~TLifeGuard() {
        if (FMark) FMark->FTop = FPrev;
    }
    TLifeGuard(const TLifeGuard&) = delete;
    TLifeGuard& operator=(const TLifeGuard&) = delete;
    bool Destroyed() const { return FMark == nullptr; }

private:
    friend class TLifeMark;
    TLifeMark* FMark;
    TLifeGuard* FPrev;
};

inline TLifeMark::~TLifeMark() {
    for (TLifeGuard* g = FTop; g; g = g->FPrev) g->FMark = nullptr;
}

class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
    // Copies Source into this object; the base raises EConvertError
    // ("%s を %s に代入できません。") through Source's AssignTo.
    virtual void Assign(TPersistent* Source);

protected:
    virtual void AssignTo(TPersistent* Dest);
};

enum TComponentStateFlag : std::uint8_t {
    csLoading = 1,
    csDesigning = 2,
    csDestroying = 4,
};
enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner);
    // Destroys the owned components in reverse order of creation, after
    // telling the owner's family that this one goes.
    ~TComponent() override;
    const char* ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return FOwner; }
    std::string Name;
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents[static_cast<std::size_t>(index)]; }

    std::uint8_t ComponentState() const { return FComponentState; }
    bool IsLoading() const { return (FComponentState & csLoading) != 0; }
    bool IsDesigning() const { return (FComponentState & csDesigning) != 0; }
    // A component created while its owner is loading is loading too; the
    // owner's loader calls Loaded on each once all properties are set.
    void SetLoading(bool value);
    void SetDesigning(bool value);

    // Clears the loading state. Overrides call the inherited one.
    virtual void Loaded();
    // Told when a component of the same owner (or one that asked with
    // FreeNotification) is inserted or removed.
    virtual void Notification(TComponent* AComponent, TOperation Operation);
    // AComponent will be told (opRemove) when this one is destroyed.
    void FreeNotification(TComponent* AComponent);

private:
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    TComponent* FOwner;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    std::uint8_t FComponentState = 0;
};

class TStringList : public TPersistent {
public:
    const char* ClassName() const override { return "TStringList"; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& Strings(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    void Add(std::string s) { FItems.push_back(std::move(s)); }
    void Clear() { FItems.clear(); }
    void Assign(TPersistent* Source) override;

private:
    std::vector<std::string> FItems;
};

// A worker thread. Created suspended; Resume starts it. Execute runs on the
// thread; Synchronize hands a call to the main thread and waits for it.
class TThread : public TObject {
public:
    TThread();              // always created suspended
    // Terminates, wakes a suspended thread and waits for its end; a thread
    // never started is not started now. A derived class whose Execute uses
    // its own members stops the thread the same way in its own destructor,
    // since those members are gone by the time this one runs.
    ~TThread() override;
    const char* ClassName() const override { return "TThread"; }

    // Starts or wakes the thread. A Resume that comes while the thread is not
    // asleep (running, or only marked suspended from outside) is remembered,
    // and the thread's next self-Suspend returns at once: a wake-up is never
    // lost.
    void Resume();
    // From the thread itself: sleeps until Resume. From another thread it
    // only marks the thread suspended and returns; the thread then stops
    // before its next Synchronize hands a call over, until Resume (the
    // system's own thread suspension could freeze it holding a lock).
    // Pausing a thread that has ended does nothing.
    void Suspend();
    // Also ends a wait in WaitUnlessTerminatedOr at once.
    void Terminate();
    // Hands the object to its own thread, which frees it once Execute has
    // returned; an object whose thread has ended or never started is freed at
    // once. For an owner that must let go of a thread it cannot wait for.
    // Terminate (and Resume, if it may be paused) first.
    void FreeOnTerminate();
    // True on the main thread while it runs a call that this thread handed
    // over with Synchronize: the thread is waiting for that very call, so
    // waiting for the thread there would never end.
    bool SynchronizeRunning() const;
    // Waits for the end of Execute; on the main thread it keeps running the
    // calls handed over by Synchronize meanwhile, so it never deadlocks.
    std::uint32_t WaitFor();

    bool Terminated() const { return FTerminated.load(); }
    bool Suspended() const { return FSuspended.load(); }
    bool Finished() const { return FFinished.load(); }
    bool Started();
    std::uint32_t ReturnValue = 0;

protected:
    virtual void Execute() = 0;
    // Runs Method on the main thread and returns when it has run. Called on
    // the main thread itself, it just runs Method.
    void Synchronize(const std::function<void()>& Method);
    // Waits up to ms, or until Terminate, or until the caller's event `wake`
    // (set from another thread): a long pause between two pieces of work
    // never holds up the end of the thread.
    enum class TWaitEnd { Timeout, Terminated, Woken };
    TWaitEnd WaitUnlessTerminatedOr(os::Handle wake, std::uint32_t ms);

private:
    static void Entry(void* self);

    os::Handle FHandle = 0;
    os::Handle FResumeEvent = 0;
    os::Handle FTerminateEvent = 0;   // manual reset: set for good by Terminate
    os::Handle FSyncDone = 0;     // set when the main thread has run a handed-over call
    std::mutex FLock;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FSuspended{true};
    std::atomic<bool> FFinished{false};
    std::atomic<std::uint32_t> FThreadId{0};
    bool FStarted = false;
    bool FWakePending = false;
    bool FParked = false;       // waiting on FResumeEvent
    bool FEnded = false;        // Entry is past Execute
    bool FFreeOnTerminate = false;
    void ParkIfPauseRequested();
};

// Ends and frees a thread its owner is done with: asks it to end, wakes it
// if paused, waits for it (running its handed-over calls meanwhile) and
// frees it. From inside the thread's own Synchronize call, where that wait
// could never end, the thread frees itself once the call has returned; its
// Execute must then look at Terminated before it touches its owner again.
void FreeThread(TThread* thread);

// Runs the calls that worker threads handed over with Synchronize. The
// application's message loop calls it; true when something ran.
bool CheckSynchronize();
// Signalled whenever a call is waiting for CheckSynchronize.
os::Handle SyncEvent();
// The thread that initialised the runtime.
bool IsMainThread();
