// Timers, modal loops and the default error report.
#include <string>
#include <vector>

#include "runtime/ExtCtrls.h"
#include "support/SimFixture.h"

namespace {

using TimerTest = SimTest;

TEST_F(TimerTest, CreatedEnabledAt1000AndTicksOnlyWithAHandler) {
    TTimer timer(nullptr);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    // Enabled alone arms nothing: a system timer exists only while there is also a handler and an
    // interval above zero.
    EXPECT_TRUE(sim::Timers().empty());

    int ticks = 0;
    timer.SetOnTimer([&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    });
    ASSERT_EQ(sim::Timers().size(), 1u);
    EXPECT_EQ(sim::Timers()[0].ms, 1000u);
    sim::Run(3000);
    EXPECT_EQ(ticks, 3);

    timer.SetEnabled(false);
    sim::Run(3000);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(sim::Timers().empty());

    // With interval 0 the timer can be enabled and still have nothing armed. Setting 30 then arms
    // it at once, without another SetEnabled.
    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_TRUE(sim::Timers().empty());
    timer.SetInterval(30);
    sim::Run(90);
    // Three ticks from before plus 90 / 30 = 3 new ones.
    EXPECT_EQ(ticks, 6);
}

// Resting stops the system timer and keeps Enabled; waking starts it anew
// from that moment; Enabled set either way ends the rest.
TEST_F(TimerTest, ARestingTimerStaysEnabledWithNothingArmed) {
    TTimer timer(nullptr);
    timer.SetInterval(100);
    std::vector<std::uint64_t> ticks;
    timer.SetOnTimer([&](TObject*) { ticks.push_back(sim::Now()); });
    sim::Run(200);
    timer.SetResting(true);
    EXPECT_TRUE(timer.Enabled() && timer.Resting());
    EXPECT_TRUE(sim::Timers().empty());
    sim::Run(1000);
    sim::Run(50);   // 1250
    timer.SetResting(false);
    sim::Run(200);
    // Woken at 1250, it ticks a full interval later, at 1350 and 1450. Had it kept its old rhythm,
    // the first tick would have come at 1300.
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{100, 200, 1350, 1450}));

    timer.SetResting(true);
    // Enabled is already true, so this changes no value, but it must still end the rest and arm
    // the timer.
    timer.SetEnabled(true);   // as a menu command does
    EXPECT_FALSE(timer.Resting());
    EXPECT_EQ(sim::Timers().size(), 1u);
    timer.SetResting(true);
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Resting());
    timer.SetResting(true);   // a disabled timer does not rest
    EXPECT_FALSE(timer.Resting());
    EXPECT_TRUE(sim::Timers().empty());
}

TEST_F(TimerTest, ATimerThatCannotWakeRaisesAndStaysResting) {
    TTimer timer(nullptr);
    timer.SetOnTimer([](TObject*) {});
    timer.SetResting(true);
    // Makes one start of a system timer fail; the second wake below succeeds.
    sim::FailSetTimer(1);
    EXPECT_THROW(timer.SetResting(false), EOutOfResources);
    // The rest is kept after the failure, so the same call can simply be made again.
    EXPECT_TRUE(timer.Resting());
    EXPECT_TRUE(sim::Timers().empty());
    timer.SetResting(false);
    EXPECT_EQ(sim::Timers().size(), 1u);
}

TEST_F(TimerTest, ATimerTheSystemCannotStartRaisesAndStaysStopped) {
    TTimer timer(nullptr);
    // Disabled before the handler is set, so that setting it starts nothing and the failure falls
    // on SetEnabled below.
    timer.SetEnabled(false);
    int ticks = 0;
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    sim::FailSetTimer(1);
    try {
        timer.SetEnabled(true);
        FAIL() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), "タイマーを取得できません");
    }
    // The failed start must not leave a timer behind that ticks later.
    sim::Run(3000);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(sim::Timers().empty());

    timer.SetEnabled(true);   // the system has a timer again: enabling retries
    sim::Run(1000);
    EXPECT_EQ(ticks, 1);
}

TEST_F(TimerTest, TicksGoOnInsideAModalBox) {
    TTimer timer(nullptr);
    timer.SetInterval(50);
    int ticks = 0;
    timer.SetOnTimer([&](TObject*) { ++ticks; });
    // The responder runs while the box is open. Moving the clock on 500 ms in there gives 500 / 50
    // = 10 ticks, which arrive before MessageBox returns.
    sim::SetMessageBoxResponder([](const sim::MessageBoxCall&) {
        sim::Run(500);
        return os::IDOK;
    });
    EXPECT_EQ(Application->MessageBox("help", "caption", os::MB_OK), os::IDOK);
    EXPECT_EQ(ticks, 10);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_EQ(sim::MessageBoxes()[0].owner, Application->Handle());
}

TEST_F(TimerTest, TheErrorReportNeverNests) {
    TTimer timer(nullptr);
    timer.SetInterval(50);
    int ticks = 0;
    timer.SetOnTimer([&](TObject*) {
        ++ticks;
        throw Exception("tick failed");
    });
    // The user leaves the first box open for a second: twenty failing ticks.
    sim::SetMessageBoxResponder([](const sim::MessageBoxCall& box) {
        // Only the outermost box stays open for the second; a nested one would return at once,
        // which keeps the test finite even if reports did nest.
        if (box.depth == 0) sim::Run(1000);
        return os::IDOK;
    });
    sim::Run(50);
    // The tick at 50 opens the box, and 1000 / 50 = 20 more fail while it is open. Those twenty
    // are counted but open no box of their own.
    EXPECT_EQ(ticks, 21);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    const sim::MessageBoxCall box = sim::MessageBoxes()[0];
    EXPECT_EQ(box.text, "tick failed");
    EXPECT_EQ(box.caption, "Pointrix");
    EXPECT_EQ(box.caption, Application->Title);
    EXPECT_EQ(box.flags, os::MB_OK | os::MB_ICONSTOP);
    EXPECT_EQ(box.owner, Application->Handle());
    // The mark that holds back further reports has to be cleared when the box closes, or later
    // failures would stay silent.
    EXPECT_FALSE(Application->ShowingException());

    // Once the box is closed the next failure is shown again.
    sim::Run(50);
    EXPECT_EQ(sim::MessageBoxes().size(), 2u);
}

TEST_F(TimerTest, AnExceptionOfAnotherKindIsReportedToo) {
    TTimer timer(nullptr);
    // An int derives from no exception class, so only a catch-all can stop it. There is no message
    // to take over, so the test asks just for some text.
    timer.SetOnTimer([](TObject*) { throw 42; });
    sim::Run(1000);
    ASSERT_EQ(sim::MessageBoxes().size(), 1u);
    EXPECT_FALSE(sim::MessageBoxes()[0].text.empty());
}

}  // namespace
