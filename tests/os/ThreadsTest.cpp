// Worker threads scheduled against the virtual clock.
#include "Probe.h"

namespace {

// Runs worker threads in step with the simulator's virtual clock and checks waits, sleeps, events
// and message order to the millisecond. The main thread moves the clock with sim::Run or by
// waiting on a handle; a worker that sleeps or waits resumes when the clock or a signal reaches
// it. A Job or Beat carries the input to a worker, a Job also brings results back, and either must
// stay in place while the worker uses it.
constexpr std::uint32_t kTick = os::WM_USER + 10;

struct Job {
    // Stays first: Job job{wnd} fills the members in order.
    os::Handle wnd = 0;
    os::Handle event = 0;
    std::uint32_t waitMs = 0;
    std::uint32_t result = 0;
    std::uint64_t endedAt = 0;
};

// Sleeps 100 ms of virtual time twice, reporting the clock after each.
void Sleeper(void* p) {
    auto* job = static_cast<Job*>(p);
    for (int i = 0; i < 2; ++i) {
        os::Sleep(100);
        os::PostMessage(job->wnd, kTick, static_cast<os::WParam>(sim::Now()), 0);
    }
}

void Waiter(void* p) {
    auto* job = static_cast<Job*>(p);
    job->result = os::WaitForSingleObject(job->event, job->waitMs);
    job->endedAt = sim::Now();
}

TEST_F(OsTest, ASleepingWorkerWakesExactlyAtItsDeadline) {
    Job job{wnd};
    const os::Handle t = os::CreateThread(&Sleeper, &job);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(sim::LiveThreads(), 1);
    // One millisecond short of the deadline, to show the worker does not wake early.
    sim::Run(99);
    EXPECT_TRUE(gArrivals.empty());
    sim::Run(1);
    EXPECT_EQ(gArrivals, (std::vector<Arrival>{{100, kTick, 100}}));
    sim::Run(150);
    EXPECT_EQ(gArrivals.back(), (Arrival{200, kTick, 200}));
    EXPECT_EQ(os::WaitForSingleObject(t, 0), os::WAIT_OBJECT_0_);
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_TRUE(os::CloseHandle(t));
}

TEST_F(OsTest, AMainThreadWaitMovesTheClockForASleepingWorkerOnly) {
    os::SetTimer(wnd, 1, 10, nullptr);
    Job job{wnd};
    const os::Handle t = os::CreateThread(&Sleeper, &job);
    EXPECT_EQ(os::WaitForSingleObject(t, 150), os::WAIT_TIMEOUT_);
    EXPECT_EQ(sim::Now(), 150u);
    EXPECT_EQ(os::WaitForSingleObject(t, os::INFINITE_), os::WAIT_OBJECT_0_);
    EXPECT_EQ(sim::Now(), 200u);
    EXPECT_TRUE(gArrivals.empty());   // a wait dispatches nothing
    sim::Flush();
    // Arrivals are stamped at dispatch, hence 200 throughout, while wParam keeps the posting times
    // 100 and 200. The timer came due many times during the waits but yields one WM_TIMER, after
    // the posted messages.
    EXPECT_EQ(gArrivals, (std::vector<Arrival>{{200, kTick, 100}, {200, kTick, 200}, {200, os::WM_TIMER, 1}}));
    os::CloseHandle(t);
}

TEST_F(OsTest, AWorkerWaitEndsBySignalOrByTimeOut) {
    struct Case {
        std::uint32_t waitMs;
        int setAt;   // < 0: never
        std::uint32_t result;
        std::uint64_t endedAt;
    };
    const Case cases[] = {
        {1000, 40, os::WAIT_OBJECT_0_, 40},
        {30, 40, os::WAIT_TIMEOUT_, 30},
        {os::INFINITE_, 0, os::WAIT_OBJECT_0_, 0},
    };
    for (const Case& c : cases) {
        // Restarts the clock at 0, since endedAt is compared as an absolute time.
        sim::Reset();
        Job job;
        job.event = os::CreateEvent(false, false);
        job.waitMs = c.waitMs;
        const os::Handle t = os::CreateThread(&Waiter, &job);
        if (c.setAt >= 0) {
            // In the second case the worker gives up at 30 during this run, so the signal at 40
            // comes too late to change its result.
            sim::Run(static_cast<std::uint32_t>(c.setAt));
            os::SetEvent(job.event);
        }
        EXPECT_EQ(os::WaitForSingleObject(t, os::INFINITE_), os::WAIT_OBJECT_0_);
        EXPECT_EQ(job.result, c.result) << c.waitMs;
        EXPECT_EQ(job.endedAt, c.endedAt) << c.waitMs;
        os::CloseHandle(t);
        os::CloseHandle(job.event);
    }
}

TEST_F(OsTest, EventsResetAutomaticallyOrByHand) {
    const os::Handle autoEv = os::CreateEvent(false, true);
    const os::Handle manual = os::CreateEvent(true, true);
    EXPECT_EQ(os::WaitForSingleObject(autoEv, 0), os::WAIT_OBJECT_0_);
    // The wait above consumed the signal of the auto-reset event; the manual one below stays
    // signalled until ResetEvent.
    EXPECT_EQ(os::WaitForSingleObject(autoEv, 0), os::WAIT_TIMEOUT_);
    EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::WAIT_OBJECT_0_);
    EXPECT_EQ(os::WaitForSingleObject(manual, 0), os::WAIT_OBJECT_0_);
    os::ResetEvent(manual);
    const os::Handle both[] = {manual, autoEv};
    EXPECT_EQ(os::WaitForMultipleObjects(both, 2, 25), os::WAIT_TIMEOUT_);
    EXPECT_EQ(sim::Now(), 25u);
    os::SetEvent(autoEv);
    EXPECT_EQ(os::WaitForMultipleObjects(both, 2, 0), os::WAIT_OBJECT_0_ + 1);
    EXPECT_TRUE(os::CloseHandle(autoEv));
    EXPECT_EQ(os::WaitForSingleObject(autoEv, 0), os::WAIT_FAILED_);
}

TEST_F(OsTest, AMainThreadWaitThatNothingCanEndFails) {
    const os::Handle ev = os::CreateEvent(true, false);
    // No other thread or time-out could end this, so the simulator fails the wait rather than
    // hang.
    EXPECT_EQ(os::WaitForSingleObject(ev, os::INFINITE_), os::WAIT_FAILED_);
    Job job;
    job.event = ev;
    job.waitMs = os::INFINITE_;
    const os::Handle t = os::CreateThread(&Waiter, &job);   // waits on the same event
    // Fails with a worker alive too: it is blocked on ev, and the main thread cannot signal while
    // it waits.
    EXPECT_EQ(os::WaitForSingleObject(t, os::INFINITE_), os::WAIT_FAILED_);
    os::SetEvent(ev);
    EXPECT_EQ(os::WaitForSingleObject(t, os::INFINITE_), os::WAIT_OBJECT_0_);
    os::CloseHandle(t);
}

TEST_F(OsTest, LastErrorBelongsToEachThread) {
    os::SetLastError(5);
    Job job;
    const os::Handle t = os::CreateThread(
        [](void* p) {
            static_cast<Job*>(p)->result = os::GetLastError();
            os::SetLastError(1460);
        },
        &job);
    os::WaitForSingleObject(t, os::INFINITE_);
    // The worker starts with 0, not the main thread's 5, and its 1460 stays behind with it.
    EXPECT_EQ(job.result, 0u);
    EXPECT_EQ(os::GetLastError(), 5u);
    os::CloseHandle(t);
}

// Many workers posting and sleeping in lockstep with the main thread: the
// outcome does not depend on how the host schedules them.
TEST_F(OsTest, ManyWorkersGiveTheSameOrderEveryTime) {
    struct Beat {
        os::Handle wnd;
        std::uint32_t period;
    };
    std::vector<Beat> beats;
    for (std::uint32_t i = 1; i <= 4; ++i) beats.push_back({wnd, i * 7});
    std::vector<os::Handle> threads;
    // Threads take the addresses of elements, so beats must be complete before the first starts;
    // growing it could move them.
    for (auto& b : beats)
        threads.push_back(os::CreateThread(
            [](void* p) {
                auto* b = static_cast<Beat*>(p);
                for (int k = 0; k < 5; ++k) {
                    os::Sleep(b->period);
                    os::PostMessage(b->wnd, kTick, b->period, 0);
                }
            },
            &b));
    // Long enough for the slowest worker, which ends at 5 * 28 = 140.
    sim::Run(200);
    std::vector<Arrival> expected;
    // Time first, then creation order: at 28 the workers with periods 7, 14 and 28 post in that
    // order, and at 42 the first is silent because it stopped after five beats, at 35.
    for (std::uint64_t t = 1; t <= 140; ++t)
        for (std::uint32_t i = 1; i <= 4; ++i)
            if (t % (i * 7) == 0 && t / (i * 7) <= 5) expected.push_back({t, kTick, i * 7});
    EXPECT_EQ(gArrivals, expected);
    for (os::Handle t : threads) EXPECT_TRUE(os::CloseHandle(t));
}

}  // namespace

namespace {

TEST_F(OsTest, ResetLeavesAStuckWorkerBehindAndStartsClean) {
    Job job;
    job.event = os::CreateEvent(true, false);
    job.waitMs = os::INFINITE_;
    os::CreateThread(&Waiter, &job);
    sim::Run(10);
    EXPECT_EQ(sim::LiveThreads(), 1);
    sim::Reset();
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_EQ(sim::Now(), 0u);
    // A second Job, because the abandoned worker still holds the address of the first.
    Job next{};
    next.event = os::CreateEvent(true, true);
    const os::Handle t = os::CreateThread(&Waiter, &next);
    EXPECT_EQ(os::WaitForSingleObject(t, 1000), os::WAIT_OBJECT_0_);
    EXPECT_EQ(next.result, os::WAIT_OBJECT_0_);
    EXPECT_NE(os::GetCurrentThreadId(), 0u);
}

}  // namespace
