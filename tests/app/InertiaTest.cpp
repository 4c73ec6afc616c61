// The inertia effect on its 50 ms timer.
#include <map>
#include <vector>

#include "AppFixture.h"

namespace {

class InertiaTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Start();
    }
    // The effect as if it had been running with the cursor stored at `prev`.
    void RunFrom(os::Point prev) {
        Form1->Inertia.PrevX = prev.x;
        Form1->Inertia.PrevY = prev.y;
        Form1->timInertia->SetEnabled(true);
    }
    static void Tick() { sim::Run(50); }
    // One tick in which the user puts the cursor at `at[n]` just before the
    // tick's read n (counted from 1). Returns the tick's reads.
    static int TickMovingBeforeReads(const std::map<int, os::Point>& at) {
        int read = 0;
        sim::OnCursorRead([&](int) {
            if (auto it = at.find(++read); it != at.end()) sim::MoveCursor(it->second.x, it->second.y);
        });
        Tick();
        sim::OnCursorRead(nullptr);
        return read;
    }
};

struct GlideRow {
    int velocity;   // VelocityX after the tick
    int x;          // where the tick sets the cursor, relative to the start at 400
};

// A 30 px push to the right from (400, 300), then hands off.
const std::vector<GlideRow> kGlide = {
    {27, 32}, {24, 34}, {21, 36}, {18, 37}, {16, 38}, {14, 39}, {12, 40}, {10, 41}, {9, 41},
    {8, 41},  {7, 41},  {6, 41},  {5, 41},  {4, 41},  {3, 41},  {2, 41},  {1, 41},  {0, 41},
};

TEST_F(InertiaTest, PushGlidesAndSlowsDownTickByTickInBothDirections) {
    for (int sign : {+1, -1}) {
        SCOPED_TRACE(sign > 0 ? "to the right" : "to the left");
        Form1->Inertia.VelocityX = Form1->Inertia.VelocityY = 0;
        sim::MoveCursor(400 + sign * 30, 300);
        RunFrom({400, 300});
        for (std::size_t tick = 0; tick < kGlide.size(); ++tick) {
            Tick();
            SCOPED_TRACE("tick " + std::to_string(tick + 1));
            EXPECT_EQ(Form1->Inertia.VelocityX, sign * kGlide[tick].velocity);
            EXPECT_EQ(Form1->Inertia.VelocityY, 0);
            EXPECT_EQ(sim::Cursor(), (os::Point{400 + sign * kGlide[tick].x, 300}));
            EXPECT_EQ(Form1->Inertia.PrevX, sim::Cursor().x);
        }
        Form1->timInertia->SetEnabled(false);
    }
}

TEST_F(InertiaTest, MovesOncePerTickEvenWithoutVelocity) {
    sim::MoveCursor(200, 200);
    RunFrom({200, 200});
    sim::ClearCursorMoves();
    Tick();
    Tick();
    EXPECT_EQ(sim::CursorMoves(), (std::vector<os::Point>{{200, 200}, {200, 200}}));
}

TEST_F(InertiaTest, GlideIntoTheRightEdgeStopsThere) {
    sim::MoveCursor(1000, 300);
    RunFrom({900, 300});
    struct Row { int velocity; os::Point target, cursor; };
    const Row rows[] = {
        {90, {1009, 300}, {1009, 300}},
        {81, {1017, 300}, {1017, 300}},
        {72, {1024, 300}, {1023, 300}},   // confined by the system
        {0, {1023, 300}, {1023, 300}},    // on the edge: velocity cleared
        {0, {1023, 300}, {1023, 300}},
    };
    for (const Row& row : rows) {
        Tick();
        EXPECT_EQ(Form1->Inertia.VelocityX, row.velocity);
        EXPECT_EQ(sim::CursorMoves().back(), row.target);
        EXPECT_EQ(sim::Cursor(), row.cursor);
    }
}

TEST_F(InertiaTest, SteadyPushSettlesBelowNineTimesTheHandsSpeed) {
    sim::SetScreenSize(8000, 768);
    sim::MoveCursor(100, 300);
    RunFrom({100, 300});
    const int velocities[] = {9, 17, 24, 30, 36, 41, 45, 49};
    const int extraSteps[] = {0, 1, 2, 3, 3, 4, 4, 4};
    for (int tick = 0; tick < 80; ++tick) {
        const int handX = sim::Cursor().x + 10;
        sim::MoveCursor(handX, 300);
        Tick();
        const int extra = sim::Cursor().x - handX;
        if (tick < 8) {
            EXPECT_EQ(Form1->Inertia.VelocityX, velocities[tick]) << "tick " << tick + 1;
            EXPECT_EQ(extra, extraSteps[tick]) << "tick " << tick + 1;
        } else if (tick == 79) {
            EXPECT_EQ(Form1->Inertia.VelocityX, 81);
            EXPECT_EQ(extra, 8);
        }
    }
}

TEST_F(InertiaTest, OnePixelPerTickNeverGlides) {
    sim::MoveCursor(100, 300);
    RunFrom({100, 300});
    for (int tick = 0; tick < 20; ++tick) {
        const int handX = sim::Cursor().x + 1;
        sim::MoveCursor(handX, 300);
        Tick();
        ASSERT_EQ(Form1->Inertia.VelocityX, 0);
        ASSERT_EQ(sim::Cursor().x, handX);
    }
}

// Each read is its own: the target's Y comes from read 7 and its X from
// read 8; the position stored for the next tick is X of read 9, Y of read 10.
TEST_F(InertiaTest, TargetAndStoredPositionComeFromTheirOwnReads) {
    Form1->Inertia.VelocityX = Form1->Inertia.VelocityY = 50;   // steps of 4 on both axes
    sim::MoveCursor(300, 300);
    RunFrom({300, 300});
    sim::ClearCursorMoves();
    ASSERT_EQ(TickMovingBeforeReads({{7, {600, 200}}, {8, {700, 250}}, {9, {810, 410}}, {10, {820, 420}}}), 10);
    EXPECT_EQ(sim::CursorMoves(), (std::vector<os::Point>{{704, 204}}));
    EXPECT_EQ((os::Point{Form1->Inertia.PrevX, Form1->Inertia.PrevY}), (os::Point{810, 420}));
}

// Any edge clears both velocities before the tick's own movement is added.
TEST_F(InertiaTest, EdgeClearsBothVelocitiesOnlyThere) {
    struct Row { const char* name; os::Point prev, now; int vx, vy; };
    const Row rows[] = {
        {"left", {0, 270}, {0, 300}, 0, 27},
        {"top", {470, 0}, {500, 0}, 27, 0},
        {"right", {1023, 270}, {1023, 300}, 0, 27},
        {"bottom", {470, 767}, {500, 767}, 27, 0},
        {"inside, next to a corner", {1022, 736}, {1022, 766}, 45, 72},
        // With one monitor no place off it is inside the desktop.
        {"negative X, on no monitor", {-5, 270}, {-5, 300}, 0, 27},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Form1->Inertia.VelocityX = Form1->Inertia.VelocityY = 50;
        sim::MoveCursor(row.now.x, row.now.y);
        RunFrom(row.prev);
        Tick();
        EXPECT_EQ(Form1->Inertia.VelocityX, row.vx);
        EXPECT_EQ(Form1->Inertia.VelocityY, row.vy);
        Form1->timInertia->SetEnabled(false);
    }
}

// The first edge test multiplies X of read 3 by Y of read 4: a cursor on the
// top edge at read 3 and on the left edge at read 4 is on neither.
TEST_F(InertiaTest, FirstEdgeTestTakesXAndYFromTwoReads) {
    struct Row { const char* name; os::Point read3, read4; int vx, reads; };
    const Row rows[] = {
        {"top, then left", {500, 0}, {0, 400}, 72, 10},
        {"left at read 3", {0, 400}, {500, 400}, 27, 8},
        {"top at read 4", {500, 400}, {500, 0}, 27, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Form1->Inertia.VelocityX = 50;
        Form1->Inertia.VelocityY = 0;
        sim::MoveCursor(330, 300);
        RunFrom({300, 300});
        EXPECT_EQ(TickMovingBeforeReads({{3, row.read3}, {4, row.read4}, {5, {330, 300}}}), row.reads);
        EXPECT_EQ(Form1->Inertia.VelocityX, row.vx);
        Form1->timInertia->SetEnabled(false);
    }
}

TEST_F(InertiaTest, VelocityLeftOverWhenSwitchedOffIsAppliedWhenSwitchedOn) {
    sim::MoveCursor(430, 300);
    Form1->pmiInertia->Click();   // on, stored at (430, 300)
    Form1->Inertia.PrevX = 400;           // as if the push came right after
    for (int tick = 0; tick < 3; ++tick) Tick();
    ASSERT_EQ(Form1->Inertia.VelocityX, 21);

    Form1->pmiInertia->Click();   // off
    sim::MoveCursor(600, 500);    // not counted: the click on stores the new place
    sim::Run(1000);
    Form1->pmiInertia->Click();   // on
    EXPECT_EQ(Form1->Inertia.VelocityX, 21);
    Tick();
    EXPECT_EQ(Form1->Inertia.VelocityX, 18);
    EXPECT_EQ(Form1->Inertia.VelocityY, 0);
    EXPECT_EQ(sim::Cursor(), (os::Point{601, 500}));
}

// A failed read ends the tick at once. The velocity is kept aside until the
// cursor has moved by it, so a tick that fails before its move leaves the
// state as it was and the next tick counts the user's movement once. A tick
// that fails after its move keeps where it moved the cursor, so the next
// tick does not count the effect's own step as the user's.
TEST_F(InertiaTest, FailedReadEndsTheTickAtThatRead) {
    struct Row { int failingRead; bool moved; int vx; int prevX; int nextVx; };
    const Row rows[] = {
        {1, false, 50, 300, 72}, {2, false, 50, 300, 72}, {4, false, 50, 300, 72}, {6, false, 50, 300, 72},
        {7, false, 50, 300, 72}, {8, false, 50, 300, 72}, {9, true, 72, 337, 64},  {10, true, 72, 337, 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("read " + std::to_string(row.failingRead));
        Form1->Inertia.VelocityX = 50;
        Form1->Inertia.VelocityY = 0;
        sim::MoveCursor(330, 300);
        RunFrom({300, 300});
        sim::ClearCursorMoves();
        int reads = 0;
        sim::OnCursorRead([&](int) {
            if (++reads == row.failingRead) sim::FailCursorReads(kOtherError, 1);
        });
        const int boxesBefore = ErrorBoxes();
        Tick();
        sim::OnCursorRead(nullptr);

        EXPECT_EQ(reads, row.failingRead);
        EXPECT_EQ(sim::CursorMoves().size(), row.moved ? 1u : 0u);
        EXPECT_EQ(Form1->Inertia.VelocityX, row.vx);
        EXPECT_EQ(Form1->Inertia.PrevX, row.prevX);
        EXPECT_EQ(Form1->Inertia.PrevY, 300);
        ASSERT_EQ(ErrorBoxes(), boxesBefore + 1);
        EXPECT_EQ(sim::MessageBoxes().back().text.rfind("システムエラー。コード：1400.", 0), 0u);
        EXPECT_TRUE(Form1->timInertia->Enabled());
        Tick();   // a good tick: the next failure is reported again
        EXPECT_EQ(Form1->Inertia.VelocityX, row.nextVx);
        Form1->timInertia->SetEnabled(false);
    }
}

}  // namespace
