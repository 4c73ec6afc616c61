// The rest of a long session under the effects: the display changing its
// mode, and the machine sleeping and waking.
#include <string>

#include "AppFixture.h"
#include "os/sim/sim_shell.h"

namespace {

class SessionLifeTest : public AppTest {};

// A smaller mode puts the cursor into the new screen (the system moves it
// from (1900, 1000) to the new corner): a jump of 877 px that the hand did
// not make. Inertia must not throw the cursor back across the screen.
TEST_F(SessionLifeTest, ANewDisplayModeIsNoPush) {
    sim::SetScreenSize(1920, 1080);
    sim::MoveCursor(1900, 1000);
    StartWithIni("[Menu]\r\nInertia=1\r\n");
    sim::Run(500);
    ASSERT_EQ(sim::Cursor(), (os::Point{1900, 1000}));

    sim::SetScreenSize(W, H);
    sim::MoveCursor(W - 1, H - 1);
    sim::SendToTopLevel(os::WM_DISPLAYCHANGE, 32, (H << 16) | W);
    sim::Run(1000);
    EXPECT_EQ(sim::Cursor(), (os::Point{W - 1, H - 1}));
    EXPECT_EQ(Form1->Inertia.VelocityX, 0);
    EXPECT_EQ(Form1->Inertia.VelocityY, 0);

    // The effect goes on in the new mode: a push along the bottom edge.
    sim::MoveCursor(W - 31, H - 1);
    sim::Run(50);
    EXPECT_EQ(sim::Cursor(), (os::Point{W - 33, H - 1}));
}

// Asleep, no timer runs; awake, each timer ticks once at the first chance and
// goes on at its pace. No box and the icon still there.
TEST_F(SessionLifeTest, SleepAndWakeLeaveTheEffectsRunning) {
    StartWithIni("[Menu]\r\nJump=1\r\nSaver=1\r\n");
    sim::MoveCursor(500, 300);
    sim::Run(1000);
    sim::Broadcast(0x0218 /* WM_POWERBROADCAST */, 0x4 /* PBT_APMSUSPEND */, 0);
    sim::Flush();
    sim::Advance(8u * 3600u * 1000u);
    sim::Broadcast(0x0218, 0x12 /* PBT_APMRESUMEAUTOMATIC */, 0);
    sim::Run(100);

    sim::MoveCursor(W - 1, 400);
    sim::Run(30);
    EXPECT_EQ(sim::Cursor(), (os::Point{1, 400}));
    sim::MoveCursor(3, H - 3);
    sim::Run(2000);
    EXPECT_GE(sim::ScreenSaverRequests(), 1);
    EXPECT_TRUE(sim::MessageBoxes().empty());
    EXPECT_EQ(sim::TrayIcons().size(), 1u);
    EXPECT_FALSE(Application->Terminated());
}

}  // namespace
