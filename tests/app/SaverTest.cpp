// The screen-saver corner on its 1000 ms timer.
#include <vector>

#include "AppFixture.h"

namespace {

class SaverTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Start();
    }
    static void Tick() { sim::Run(1000); }
};

TEST_F(SaverTest, TimerRunsAtTheDefaultInterval) {
    Form1->pmiSaver->Click();
    sim::MoveCursor(5, H - 5);
    sim::Run(999);
    EXPECT_FALSE(Form1->SaverCorner.WasInCorner);
    sim::Run(1);
    EXPECT_TRUE(Form1->SaverCorner.WasInCorner);
}

TEST_F(SaverTest, StateTableAndCornerBorders) {
    struct Row { bool wasIn; os::Point at; bool request; bool after; };
    const Row rows[] = {
        {false, {500, 300}, false, false},
        {false, {5, H - 5}, false, true},
        {true, {5, H - 5}, true, true},
        {true, {500, 300}, false, false},
        {true, {9, H - 9}, true, true},         // the corner's inner point
        {true, {10, H - 1}, false, false},      // one column too far right
        {true, {0, H - 10}, false, false},      // one row too high
        {true, {-200, H - 5}, false, false},    // a monitor to the left
        {true, {-1, H - 1}, false, false},      // its last column
        {true, {5, H + 100}, false, false},     // below the primary screen
        {true, {5, H}, false, false},           // its first row
    };
    Form1->timSSaver->SetEnabled(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "(" << row.at.x << ", " << row.at.y << ") after "
                                          << row.wasIn);
        Form1->SaverCorner.WasInCorner = row.wasIn;
        sim::MoveCursor(row.at.x, row.at.y);
        const int before = sim::ScreenSaverRequests();
        Tick();
        EXPECT_EQ(sim::ScreenSaverRequests() - before, row.request ? 1 : 0);
        EXPECT_EQ(Form1->SaverCorner.WasInCorner, row.after);
    }
}

TEST_F(SaverTest, RequestFromTheSecondTickInTheCornerOnEveryTickAfter) {
    Form1->timSSaver->SetEnabled(true);
    struct Step { os::Point at; int requests; };
    const Step steps[] = {
        {{5, H - 5}, 0}, {{6, H - 4}, 1}, {{6, H - 4}, 2},   // in, and stays
        {{50, H - 4}, 2},                                     // out for one tick
        {{6, H - 4}, 2}, {{6, H - 4}, 3},                     // the count starts over
    };
    for (const Step& step : steps) {
        sim::MoveCursor(step.at.x, step.at.y);
        Tick();
        EXPECT_EQ(sim::ScreenSaverRequests(), step.requests);
    }
}

TEST_F(SaverTest, SwitchedOffInTheCornerRequestsAtTheFirstTickWhenBackOn) {
    sim::MoveCursor(5, H - 5);
    Form1->pmiSaver->Click();
    Tick();
    ASSERT_TRUE(Form1->SaverCorner.WasInCorner);
    Form1->pmiSaver->Click();
    sim::Run(10000);
    EXPECT_TRUE(Form1->SaverCorner.WasInCorner);
    Form1->pmiSaver->Click();
    Tick();
    EXPECT_EQ(sim::ScreenSaverRequests(), 1);
}

TEST_F(SaverTest, ScreenHeightIsAskedOnlyWhenXIsInTheCorner) {
    Form1->timSSaver->SetEnabled(true);
    Form1->SaverCorner.WasInCorner = true;
    sim::MoveCursor(10, H - 1);
    std::uint64_t before = sim::ScreenMetricQueries();
    Tick();
    EXPECT_EQ(sim::ScreenMetricQueries() - before, 0u);
    sim::MoveCursor(5, H - 5);
    before = sim::ScreenMetricQueries();
    Tick();   // the first test stops at the flag
    EXPECT_EQ(sim::ScreenMetricQueries() - before, 1u);
    before = sim::ScreenMetricQueries();
    Tick();
    EXPECT_EQ(sim::ScreenMetricQueries() - before, 2u);
}

// The form's own default processing starts the saver, before the tick
// returns: a posted request could come after the user has moved again.
TEST_F(SaverTest, RequestIsSentToTheFormsOwnWindow) {
    Form1->timSSaver->SetEnabled(true);
    Form1->SaverCorner.WasInCorner = true;
    sim::MoveCursor(5, H - 5);
    Tick();
    const std::vector<sim::SystemCommand> commands = sim::SystemCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].hwnd, Form1->Handle());
    EXPECT_NE(commands[0].hwnd, Application->Handle());
    EXPECT_EQ(commands[0].wParam, os::SC_SCREENSAVE);
    EXPECT_TRUE(commands[0].sent);
    EXPECT_EQ(sim::ScreenSaverRequests(), 1);
}

TEST_F(SaverTest, FailedReadLeavesFlagAndSendsNothing) {
    Form1->timSSaver->SetEnabled(true);
    Form1->SaverCorner.WasInCorner = true;
    sim::MoveCursor(5, H - 5);
    for (int failingRead : {1, 2}) {
        int reads = 0;
        sim::OnCursorRead([&](int) {
            if (++reads == failingRead) sim::FailCursorReads(kOtherError, 1);
        });
        Tick();
        sim::OnCursorRead(nullptr);
        EXPECT_EQ(reads, failingRead);
        EXPECT_EQ(sim::ScreenSaverRequests(), 0);
        EXPECT_TRUE(Form1->SaverCorner.WasInCorner);
    }
    EXPECT_EQ(ErrorBoxes(), 1);   // the same failing run reports once
    Tick();
    EXPECT_EQ(sim::ScreenSaverRequests(), 1);
}

}  // namespace
