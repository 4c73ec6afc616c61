// Worker threads: suspension, termination and calls handed to the main
// thread. Named ThreadTsan* so the ThreadSanitizer run picks them up.
#include <atomic>
#include <functional>

#include "runtime/ExtCtrls.h"
#include "support/SimFixture.h"

namespace {

using ThreadTsan = SimTest;

class LambdaThread : public TThread {
public:
    explicit LambdaThread(std::function<void(LambdaThread&)> body) : FBody(std::move(body)) {}
    ~LambdaThread() override {
        // Stops while the body is still there to run.
        Terminate();
        Resume();
        WaitFor();
    }
    using TThread::Suspend;
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(LambdaThread&)> FBody;
};

TEST_F(ThreadTsan, CreatedSuspendedAndNeverStartedRunsNothing) {
    bool ran = false;
    {
        LambdaThread thread([&](LambdaThread&) { ran = true; });
        EXPECT_TRUE(thread.Suspended());
        EXPECT_EQ(sim::LiveThreads(), 0);
    }
    EXPECT_FALSE(ran);
}

TEST_F(ThreadTsan, SynchronizeIsServedWhileTheMainThreadSitsInWaitFor) {
    int calls = 0;
    bool onMain = false;
    LambdaThread thread([&](LambdaThread& self) {
        for (int i = 0; i < 3; ++i)
            self.Synchronize([&] {
                onMain = IsMainThread();
                ++calls;
            });
    });
    thread.Resume();
    thread.WaitFor();   // would deadlock if it did not run the handed-over calls
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(thread.Finished());
}

TEST_F(ThreadTsan, TerminatingAPollerThatHandsOverCallsNeverDeadlocks) {
    // The hover poller's shape: suspend when idle, else sleep and hand a
    // check to the main thread.
    std::atomic<bool> idle{false};
    int checks = 0;
    auto* thread = new LambdaThread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            if (idle.load()) self.Suspend();
            os::Sleep(100);
            self.Synchronize([&] { ++checks; });
        }
    });
    thread->Resume();
    sim::Run(350);   // the posted wake-ups run the checks from the loop
    EXPECT_EQ(checks, 3);
    idle = true;
    sim::Run(1000);
    EXPECT_EQ(checks, 4);
    const int before = checks;
    delete thread;   // terminate, resume, and serve its last check meanwhile
    EXPECT_EQ(checks, before + 1);
    EXPECT_EQ(sim::LiveThreads(), 0);
}

TEST_F(ThreadTsan, SelfSuspendRacingAResumeLosesNoWakeUp) {
    for (int round = 0; round < 200; ++round) {
        int passes = 0;
        LambdaThread thread([&](LambdaThread& self) {
            for (;;) {
                self.Suspend();
                if (self.Terminated()) return;
                self.Synchronize([&] { ++passes; });
            }
        });
        thread.Resume();   // starts it
        thread.Resume();   // races its first self-suspend: before it, or while in it
        // A lost wake-up leaves every thread blocked: the simulator then fails
        // this wait instead of hanging.
        ASSERT_EQ(os::WaitForSingleObject(SyncEvent(), os::INFINITE_), os::WAIT_OBJECT_0_) << "round " << round;
        CheckSynchronize();
        ASSERT_EQ(passes, 1) << "round " << round;
    }
}

TEST_F(ThreadTsan, AnExceptionInAHandedOverCallEndsTheThreadUnreported) {
    bool after = false;
    LambdaThread thread([&](LambdaThread& self) {
        self.Synchronize([] { throw Exception("step failed"); });
        after = true;
    });
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_FALSE(after);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

TEST_F(ThreadTsan, SynchronizeWakesAMessageLoopSittingInGetMessage) {
    LambdaThread thread([](LambdaThread& self) {
        os::Sleep(250);
        self.Synchronize([] { Application->Terminate(); });
    });
    thread.Resume();
    Application->ShowMainForm = false;
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(sim::Now(), 250u);
}

}  // namespace

namespace {

TEST_F(ThreadTsan, PausedFromTheMainThreadItStopsBeforeItsNextStep) {
    int steps = 0;
    LambdaThread thread([&](LambdaThread& self) {
        while (!self.Terminated()) {
            self.Synchronize([&] { ++steps; });
            os::Sleep(100);
        }
    });
    thread.Resume();
    sim::Run(250);
    EXPECT_EQ(steps, 3);
    thread.Suspend();   // returns at once: the main thread never blocks here
    EXPECT_TRUE(thread.Suspended());
    sim::Run(1000);
    EXPECT_EQ(steps, 3);
    thread.Resume();
    EXPECT_FALSE(thread.Suspended());
    sim::Flush();
    EXPECT_EQ(steps, 4);
    sim::Run(100);
    EXPECT_EQ(steps, 5);
}

TEST_F(ThreadTsan, PausingAnEndedThreadDoesNothing) {
    LambdaThread thread([](LambdaThread&) {});
    thread.Resume();
    thread.WaitFor();
    thread.Suspend();
    EXPECT_FALSE(thread.Suspended());
}

}  // namespace

namespace {

TEST_F(ThreadTsan, AResumeThatCallsOffAPauseStillWakesASelfSuspendUnderWay) {
    // The animation's shape: the thread has found it should pause (the icon
    // was hidden) and is on its way to suspending itself when the main thread
    // pauses it and then resumes it (the icon is shown again).
    int passes = 0;
    LambdaThread thread([&](LambdaThread& self) {
        os::Sleep(100);   // between its test and its Suspend
        self.Suspend();
        if (self.Terminated()) return;
        self.Synchronize([&] { ++passes; });
    });
    thread.Resume();
    sim::Run(50);
    thread.Suspend();
    thread.Resume();
    sim::Run(100);
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(thread.Suspended());
}

}  // namespace

namespace {

// Under Wine every ResetEvent is a server round trip, so the loop makes one
// only for a step that has a handed-over call to run.
TEST_F(ThreadTsan, TheLoopResetsTheHandOverEventOnlyForAHandedOverCall) {
    int calls = 0;
    LambdaThread thread([&](LambdaThread& self) {
        os::Sleep(255);
        self.Synchronize([&] { ++calls; });
    });
    const std::uint64_t resets = sim::EventResets();
    std::uint64_t idleResets = 0;
    int ticks = 0;
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.SetOnTimer([&](TObject*) {
        if (calls == 0) idleResets = sim::EventResets() - resets;
        if (++ticks == 50) Application->Terminate();
    });
    thread.Resume();
    Application->ShowMainForm = false;
    Application->Run();
    EXPECT_EQ(ticks, 50);
    EXPECT_EQ(idleResets, 0u);   // 25 steps before the call
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sim::EventResets() - resets, 1u);
}

TEST_F(ThreadTsan, WaitForOnTheMainThreadDoesNotSpinOnASignalWithNoCallBehindIt) {
    // What a worker leaves between its SetEvent and its flag.
    os::SetEvent(SyncEvent());
    int calls = 0;
    LambdaThread thread([&](LambdaThread& self) {
        os::Sleep(100);
        self.Synchronize([&] { ++calls; });
    });
    thread.Resume();
    // A spinning wait never lets the clock reach the worker's wake-up.
    thread.WaitFor();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sim::Now(), 100u);
}

}  // namespace
