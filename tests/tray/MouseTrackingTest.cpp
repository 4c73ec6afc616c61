// Click discrimination, the hover rectangle and the exit poller.
#include "TrayFixture.h"

namespace {

// One step of a scripted tray conversation.
struct Step {
    enum Kind { ShellMsg, OwnDown, Wait, ForeignTimer } kind;
    std::int64_t value;
};
Step S(os::LParam code) { return {Step::ShellMsg, code}; }
Step Wait(std::uint32_t ms) { return {Step::Wait, ms}; }

struct ClickCase {
    const char* name;
    bool checkSingleDouble;
    std::vector<Step> steps;
    std::vector<Seen> expected;
    std::uint8_t marksAfter;      // buttons still marked, as bits
    bool timerRunsAfter = false;  // the single-click timer is still set
};

Seen Click(int button) { return Tray(TN_MOUSECLICK, button); }

const ClickCase kClickCases[] = {
    {"SingleClick", true,
     {S(513), Wait(100), S(514), Wait(499)},
     {Tray(513), Tray(514)}, 1, true},
    {"SingleClickConfirmedAfterInterval", true,
     {S(513), S(514), Wait(500)},
     {Tray(513), Tray(514), Click(0), Timer()}, 0},
    // The second release restarts the timer, so its tick comes 500 ms after it.
    {"DoubleClick", true,
     {S(513), Wait(50), S(514), Wait(100), S(515), Wait(50), S(514), Wait(499)},
     {Tray(513), Tray(514), Tray(515), Tray(513, -1), Tray(514)}, 0, true},
    {"DoubleClickEndsWithSilentTick", true,
     {S(513), Wait(50), S(514), Wait(100), S(515), Wait(50), S(514), Wait(500)},
     {Tray(513), Tray(514), Tray(515), Tray(513, -1), Tray(514), Timer()}, 0},
    // A tick of the first timer between the double click and the final
    // release only kills it; that release starts it again.
    {"FirstTickBeforeTheFinalRelease", true,
     {S(513), S(514), Wait(100), S(515), Wait(400), S(514), Wait(500)},
     {Tray(513), Tray(514), Tray(515), Tray(513, -1), Timer(), Tray(514), Timer()}, 0},
    {"SingleClickUnchecked", false,
     {S(513), S(514), Wait(1000)},
     {Tray(513), Click(0), Tray(514)}, 0},
    {"DoubleClickUnchecked", false,
     {S(513), S(514), S(515), S(514), Wait(1000)},
     {Tray(513), Click(0), Tray(514), Tray(515), Tray(513, -1), Tray(514)}, 0},
    {"NegativeButtonDownMarksNothing", true,
     {{Step::OwnDown, 513}, S(514), Wait(500)},
     {Tray(513, -1), Tray(514), Timer()}, 0},
    {"LeftAndRightInOneInterval", true,
     {S(513), S(516), S(514), S(517), Wait(500)},
     {Tray(513), Tray(516), Tray(514), Tray(517), Click(0), Timer()}, 1u << tmsRightDown},
    // A release while a click is pending neither restarts the timer nor adds a report.
    {"SecondReleaseWhilePending", true,
     {S(513), S(514), Wait(300), S(513), S(514), Wait(200)},
     {Tray(513), Tray(514), Tray(513), Tray(514), Click(0), Timer()}, 0},
    {"ForeignTimerIdStillReports", true,
     {S(519), S(520), {Step::ForeignTimer, 99}},
     {Tray(519), Tray(520), Click(2), {os::WM_TIMER, 99, -1}}, 0},
    {"RightDoubleClickPostsRightDown", true,
     {S(516), S(517), S(518), S(517), Wait(500)},
     {Tray(516), Tray(517), Tray(518), Tray(516, -1), Tray(517), Timer()}, 0},
    {"MiddleDoubleClickPostsMiddleDown", true,
     {S(519), S(520), S(521), S(520), Wait(500)},
     {Tray(519), Tray(520), Tray(521), Tray(519, -1), Tray(520), Timer()}, 0},
    // A right press whose release never came is still marked when a left
    // double click ends: the last tick reports it as a right click.
    {"LeftoverRightPressThenLeftDoubleClick", true,
     {S(516), Wait(1000), S(513), Wait(50), S(514), Wait(100), S(515), Wait(50), S(514), Wait(500)},
     {Tray(516), Tray(513), Tray(514), Tray(515), Tray(513, -1), Tray(514), Click(1), Timer()}, 0},
    {"ReleaseWithoutMarkReportsNothing", true,
     {S(514), Wait(500)},
     {Tray(514), Timer()}, 0},
    {"UncheckedReleaseWithoutMark", false,
     {S(517)},
     {Tray(517)}, 0},
};

class ClickTest : public TrayTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickTest, HookSeesExactlyThisSequence) {
    const ClickCase& c = GetParam();
    MakeIcon();
    icon->ToolTipStyle()->SetCheckSingleDoubleClick(c.checkSingleDouble);
    for (const Step& step : c.steps) {
        switch (step.kind) {
        case Step::ShellMsg: Shell(step.value); break;
        case Step::OwnDown:
            os::PostMessage(icon->Handle(), WM_TRAYNOTIFY, static_cast<os::WParam>(-1), step.value);
            sim::Flush();
            break;
        case Step::Wait: sim::Run(static_cast<std::uint32_t>(step.value)); break;
        case Step::ForeignTimer:
            os::SendMessage(icon->Handle(), os::WM_TIMER, static_cast<os::WParam>(step.value), 0);
            break;
        }
    }
    EXPECT_EQ(Take(), c.expected);
    const auto* style = icon->ToolTipStyle();
    for (int b = tmsLeftDown; b <= tmsMiddleDown; ++b)
        EXPECT_EQ(style->InState(static_cast<TTrayMouseState>(b)), ((c.marksAfter >> b) & 1) != 0) << "button " << b;
    EXPECT_EQ(!sim::Timers().empty(), c.timerRunsAfter);
}

INSTANTIATE_TEST_SUITE_P(Tray, ClickTest, ::testing::ValuesIn(kClickCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayTest, TimerUsesTheSystemDoubleClickTimeAndDiesAtItsTick) {
    sim::SetDoubleClickTime(300);
    MakeIcon();
    Shell(513);
    Shell(514);
    ASSERT_EQ(sim::Timers().size(), 1u);
    EXPECT_EQ(sim::Timers()[0].id, ClickTimerID);
    EXPECT_EQ(sim::Timers()[0].ms, 300u);
    EXPECT_TRUE(sim::Timers()[0].hasProc);
    sim::Run(300);
    EXPECT_EQ(Take(), (std::vector<Seen>{Tray(513), Tray(514), Click(0), Timer()}));
    EXPECT_TRUE(sim::Timers().empty());
}

TEST_F(TrayTest, TimerThatCannotStartLeavesTheButtonMarked) {
    MakeIcon();
    sim::FailSetTimer(1);
    Shell(513);
    Shell(514);
    sim::Run(1000);
    EXPECT_FALSE(icon->ToolTipStyle()->ClickPending());
    EXPECT_TRUE(icon->ToolTipStyle()->InState(tmsLeftDown));
    EXPECT_EQ(Take(), (std::vector<Seen>{Tray(513), Tray(514)}));
}

// ---- the hover rectangle --------------------------------------------------------

struct ExtendCase {
    os::Rect start;
    os::Point pt;
    os::Rect expected;
};

class HoverRectTest : public SimTest, public ::testing::WithParamInterface<ExtendCase> {};

TEST_P(HoverRectTest, Extend) {
    TToolTipStyle style;
    style.HoverRect = GetParam().start;
    style.ExtendHoverRect(GetParam().pt);
    EXPECT_EQ(style.HoverRect, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tray, HoverRectTest,
                         ::testing::Values(ExtendCase{{10, 10, 20, 20}, {5, 30}, {5, 10, 20, 30}},
                                           ExtendCase{{10, 10, 20, 20}, {25, 5}, {10, 5, 25, 20}},
                                           ExtendCase{{10, 10, 20, 20}, {15, 15}, {10, 10, 20, 20}},
                                           // all zero is the empty rectangle, not a point at the origin
                                           ExtendCase{{0, 0, 0, 0}, {5, 5}, {5, 5, 5, 5}},
                                           ExtendCase{{0, 0, 0, 0}, {-3, 7}, {-3, 7, -3, 7}}));

TEST_F(SimTest, HoverRectEdgesBelongToIt) {
    TToolTipStyle style;
    style.HoverRect = {10, 10, 20, 20};
    EXPECT_TRUE(style.HoverRectContains({20, 20}));
    EXPECT_TRUE(style.HoverRectContains({10, 10}));
    EXPECT_FALSE(style.HoverRectContains({21, 20}));
    EXPECT_FALSE(style.HoverRectContains({15, 9}));
    style.ResetHoverRect();
    EXPECT_TRUE(style.HoverRectContains({0, 0}));
    EXPECT_FALSE(style.HoverRectContains({1, 0}));
}

struct SpanCase {
    os::Point second;
    os::Rect expected;
};

class HoverSpanTest : public TrayTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(HoverSpanTest, ThirtyTwoPixelsAtMost) {
    MakeIcon();
    MoveOver(100, 500);
    MoveOver(GetParam().second.x, GetParam().second.y);
    EXPECT_EQ(icon->ToolTipStyle()->HoverRect, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Tray, HoverSpanTest,
                         ::testing::Values(SpanCase{{132, 500}, {100, 500, 132, 500}},
                                           SpanCase{{133, 500}, {133, 500, 133, 500}},
                                           SpanCase{{100, 468}, {100, 468, 100, 500}},
                                           SpanCase{{100, 467}, {100, 467, 100, 467}}));

// ---- entry and exit -------------------------------------------------------------

// The poller tests, also run under ThreadSanitizer.
class ThreadTsanTray : public TrayTest {};

TEST_F(TrayTest, EntryIsAnnouncedBeforeTheMoveAndOnlyOnce) {
    MakeIcon();
    MoveOver(100, 700);
    MoveOver(101, 700);
    EXPECT_EQ(Take(), (std::vector<Seen>{Tray(TN_MOUSEENTER, 0), Tray(512), Tray(512)}));
    EXPECT_EQ(icon->ToolTipStyle()->HoverRect, (os::Rect{100, 700, 101, 700}));
    EXPECT_TRUE(icon->ToolTipStyle()->InState(tmsMouseInside));
}

TEST_F(ThreadTsanTray, PollerFindsTheExitWithinItsPauseAndServesTheNextEntry) {
    MakeIcon();
    for (int round = 0; round < 2; ++round) {
        const int x = 100 + 300 * round;
        MoveOver(x, 700);
        sim::Run(250);              // the cursor rests: the checks find it inside
        EXPECT_EQ(Take(), (std::vector<Seen>{Tray(TN_MOUSEENTER, 0), Tray(512)})) << round;

        sim::MoveCursor(x + 40, 700);
        sim::Run(49);               // the next check is due 300 ms after the entry
        EXPECT_TRUE(Take().empty()) << round;
        sim::Run(1);
        EXPECT_EQ(Take(), (std::vector<Seen>{Tray(TN_MOUSEEXIT, 0)})) << round;
        EXPECT_FALSE(icon->ToolTipStyle()->InState(tmsMouseInside));

        sim::Run(1000);             // the poller has suspended itself
        EXPECT_TRUE(icon->ToolTipStyle()->MouseEventMaker()->Suspended()) << round;
        EXPECT_TRUE(Take().empty()) << round;
    }
}

// The cursor comes back over the icon while the poller is deciding to
// suspend itself: it must still be awake for the next exit.
TEST_F(ThreadTsanTray, NoLostWakeUp) {
    MakeIcon();
    int exits = 0;
    auto record = icon->OnMessage;
    icon->OnMessage = [&, record](TWndMessage& m) {
        record(m);
        if (m.Msg == WM_TRAYNOTIFY && m.LParam == TN_MOUSEEXIT && ++exits == 1) {
            sim::MoveCursor(500, 700);
            os::PostMessage(icon->Handle(), WM_TRAYNOTIFY, 1, os::WM_MOUSEMOVE);
        }
    };
    MoveOver(100, 700);
    sim::MoveCursor(200, 700);
    sim::Run(100);        // exit, and at once a new entry
    sim::Run(0);
    EXPECT_TRUE(icon->ToolTipStyle()->InState(tmsMouseInside));
    sim::MoveCursor(800, 700);
    sim::Run(200);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(Take(), (std::vector<Seen>{Tray(TN_MOUSEENTER, 0), Tray(512), Tray(TN_MOUSEEXIT, 0),
                                         Tray(TN_MOUSEENTER, 0), Tray(512), Tray(TN_MOUSEEXIT, 0)}));
}

// The poller has woken and handed its check to the main thread when the
// icon object goes: the main thread runs the check while it waits.
TEST_F(ThreadTsanTray, DestroyWhilePollerHandsOverACheck) {
    MakeIcon();
    MoveOver(100, 700);
    sim::MoveCursor(300, 300);
    sim::Advance(100);        // the check is waiting for the main thread
    icon.reset();
    EXPECT_EQ(sim::LiveThreads(), 0);
    EXPECT_EQ(TrayIconWinProcList, nullptr);
}

TEST_F(ThreadTsanTray, DestroyWithSuspendedPoller) {
    MakeIcon();
    MoveOver(100, 700);
    sim::MoveCursor(300, 300);
    sim::Run(1000);
    ASSERT_TRUE(icon->ToolTipStyle()->MouseEventMaker()->Suspended());
    icon.reset();
    EXPECT_EQ(sim::LiveThreads(), 0);
}

TEST_F(TrayTest, ReaddResetsHoverRectSoTheNextCheckSeesAnExit) {
    MakeIcon();
    MoveOver(100, 700);
    sim::RestartTaskbar();
    sim::Flush();
    EXPECT_EQ(icon->ToolTipStyle()->HoverRect, TCustomToolTipStyle::EmptyHoverRect());
    Take();
    sim::Run(100);
    EXPECT_EQ(Take(), (std::vector<Seen>{Tray(TN_MOUSEEXIT, 0)}));
}

}  // namespace
