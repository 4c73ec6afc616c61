// While another desktop has the input (the lock screen, a UAC prompt),
// Windows refuses every cursor read and move with ERROR_ACCESS_DENIED. That
// is no error: the effects pause without a box and go on when the cursor
// comes back, and what the cursor did meanwhile gives no glide.
#include <functional>
#include <string>
#include <vector>

#include "AppFixture.h"

namespace {

using RefusedCursorTest = AppTest;

enum class Refused { Reads, Moves, Both };

struct EffectCase {
    const char* name;
    TTimer* TForm1::*timer;
    Refused refused;
    os::Point start;                        // where the cursor rests
    std::function<void()> expectRunning;    // the effect works again, from `start`
};

void Refuse(Refused what, bool on) {
    const int count = on ? -1 : 0;
    if (what != Refused::Moves) sim::FailCursorReads(os::ERROR_ACCESS_DENIED_, count);
    if (what != Refused::Reads) sim::FailCursorMoves(os::ERROR_ACCESS_DENIED_, count);
}

TEST_F(RefusedCursorTest, EachEffectPausesWithoutABoxAndGoesOnAfterwards) {
    constexpr int W = AppTest::W, H = AppTest::H;
    // A fast effect rests while the cursor is refused; the first look that
    // reads it again, within a second, wakes it.
    const auto wraps = [] {
        sim::Run(1000);
        EXPECT_EQ(sim::Cursor(), (os::Point{W - 2, 300}));
    };
    const auto glides = [] {
        sim::Run(1000);   // the look, then a tick, find the cursor where it rests
        sim::MoveCursor(530, 300);   // a 30 px push from where it rested
        sim::Run(50 * 9);
        EXPECT_EQ(sim::Cursor(), (os::Point{541, 300}));
    };
    const auto startsTheSaver = [] {
        sim::Run(2000);
        EXPECT_GE(sim::ScreenSaverRequests(), 1);
    };
    const EffectCase cases[] = {
        {"inertia, reads", &TForm1::timInertia, Refused::Reads, {500, 300}, glides},
        {"inertia, moves", &TForm1::timInertia, Refused::Moves, {500, 300}, glides},
        {"inertia, both", &TForm1::timInertia, Refused::Both, {500, 300}, glides},
        {"jump, reads", &TForm1::timJump, Refused::Reads, {0, 300}, wraps},
        {"jump, moves", &TForm1::timJump, Refused::Moves, {0, 300}, wraps},
        {"jump, both", &TForm1::timJump, Refused::Both, {0, 300}, wraps},
        {"saver, reads", &TForm1::timSSaver, Refused::Reads, {3, H - 3}, startsTheSaver},
    };
    Start();
    for (const EffectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Form1->Inertia.VelocityX = Form1->Inertia.VelocityY = 0;
        Form1->SaverCorner.WasInCorner = false;
        sim::MoveCursor(c.start.x, c.start.y);
        Form1->Inertia.PrevX = c.start.x;
        Form1->Inertia.PrevY = c.start.y;
        (Form1->*c.timer)->SetEnabled(true);
        Refuse(c.refused, true);
        sim::ClearCursorMoves();
        sim::Run(10000);
        EXPECT_EQ(sim::MessageBoxes().size(), 0u);
        EXPECT_TRUE((Form1->*c.timer)->Enabled());
        EXPECT_EQ(sim::Cursor(), c.start);
        EXPECT_EQ(sim::ScreenSaverRequests(), 0);
        Refuse(c.refused, false);
        c.expectRunning();
        EXPECT_EQ(sim::MessageBoxes().size(), 0u);
        (Form1->*c.timer)->SetEnabled(false);
        sim::Run(1000);
    }
}

// The cursor moved while the program could not see it (the user unlocked and
// moved on, or moved on the lock screen): the first tick that sees it takes
// it where it is. The glide before the refusal is not taken up again either.
TEST_F(RefusedCursorTest, InertiaGivesNoGlideFromWhatItCouldNotSee) {
    struct Row {
        const char* name;
        std::function<void()> refuse;   // starts the refusal, during a glide
    };
    const Row rows[] = {
        {"every read and move", [] { sim::RefuseCursor(true); }},
        {"the reads", [] { sim::FailCursorReads(os::ERROR_ACCESS_DENIED_, -1); }},
        {"the move only", [] { sim::FailCursorMoves(os::ERROR_ACCESS_DENIED_, -1); }},
        {"the read after the move",
         [] {
             int reads = 0;
             sim::OnCursorRead([reads](int) mutable {
                 if (++reads == 9) sim::FailCursorReads(os::ERROR_ACCESS_DENIED_, 1);
             });
         }},
    };
    Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Form1->Inertia.VelocityX = Form1->Inertia.VelocityY = 0;
        sim::MoveCursor(400, 300);
        Form1->Inertia.PrevX = 400;
        Form1->Inertia.PrevY = 300;
        Form1->timInertia->SetEnabled(true);
        sim::MoveCursor(500, 300);   // a push of 100 px: a long glide
        sim::Run(50);
        ASSERT_EQ(Form1->Inertia.VelocityX, 90);
        row.refuse();
        sim::Run(50);
        sim::OnCursorRead(nullptr);
        sim::RefuseCursor(false);
        sim::MoveCursor(700, 200);   // unseen
        sim::Run(1000);
        EXPECT_EQ(sim::Cursor(), (os::Point{700, 200}));
        EXPECT_EQ(Form1->Inertia.VelocityX, 0);
        EXPECT_EQ(Form1->Inertia.VelocityY, 0);
        EXPECT_EQ(sim::MessageBoxes().size(), 0u);
        // The worked example holds again from here.
        sim::MoveCursor(730, 200);
        sim::Run(50 * 9);
        EXPECT_EQ(sim::Cursor(), (os::Point{741, 200}));
        Form1->timInertia->SetEnabled(false);
    }
}

// A run of real failures is one run, whatever refusals come in between; a
// refusal alone ends no run and starts none.
TEST_F(RefusedCursorTest, OtherFailuresAreStillReportedOncePerRun) {
    Start();
    Form1->timJump->SetEnabled(true);
    sim::MoveCursor(500, 300);
    sim::FailCursorReads(kOtherError, -1);
    sim::Run(300);
    sim::RefuseCursor(true);
    sim::Run(300);   // the jump rests, refused
    sim::FailCursorReads(kOtherError, -1);
    sim::Run(1300);   // the look fails and wakes it, and its ticks fail
    EXPECT_EQ(ErrorBoxes(), 1);
    sim::RefuseCursor(false);
    sim::Run(30);   // a good tick ends the run
    sim::FailCursorReads(kOtherError, -1);
    sim::Run(300);
    EXPECT_EQ(ErrorBoxes(), 2);
    EXPECT_EQ(sim::MessageBoxes().back().text.rfind("システムエラー。コード：1400.", 0), 0u);
}

// The start and the menu read the cursor for the inertia effect: refused,
// they still do their work, and the first tick starts afresh.
TEST_F(RefusedCursorTest, AnInertiaClickWorksWhileTheCursorIsRefused) {
    Start();
    Form1->Inertia.PrevX = 1;
    Form1->Inertia.PrevY = 2;
    sim::MoveCursor(600, 400);
    sim::RefuseCursor(true);
    ChooseFromMenu("慣性付加");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{true, false, false}));
    sim::RefuseCursor(false);
    sim::Run(500);
    EXPECT_EQ(sim::Cursor(), (os::Point{600, 400}));   // not taken for a push from (1, 2)
    EXPECT_EQ(sim::MessageBoxes().size(), 0u);
}

TEST_F(RefusedCursorTest, AStartWhileTheCursorIsRefusedReadsTheSettings) {
    sim::MoveCursor(600, 400);
    sim::RefuseCursor(true);
    StartWithIni("[Menu]\r\nInertia=1\r\nSaver=1\r\n");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(TimersOn(), (std::vector<bool>{true, false, true}));
    sim::Run(3000);
    sim::RefuseCursor(false);
    sim::Run(500);
    EXPECT_EQ(sim::Cursor(), (os::Point{600, 400}));
    EXPECT_EQ(sim::MessageBoxes().size(), 0u);
}

// The tray icon reads the cursor for each of its messages and while the
// mouse hovers over it: refused, no box, no menu in the screen's corner, and
// the hover ends.
TEST_F(RefusedCursorTest, TheTrayIconWaitsForACursorItCanRead) {
    Start();
    const os::Handle tray = Form1->TrayIcon->TaskTrayIcon()->Handle();
    sim::MoveCursor(1013, 757);
    os::PostMessage(tray, WM_TRAYNOTIFY, 1, os::WM_MOUSEMOVE);
    sim::Flush();
    ASSERT_TRUE(Form1->TrayIcon->ToolTipStyle()->InState(tmsMouseInside));
    sim::RefuseCursor(true);
    sim::Run(300);   // the hover poller's checks
    EXPECT_FALSE(Form1->TrayIcon->ToolTipStyle()->InState(tmsMouseInside));
    os::PostMessage(tray, WM_TRAYNOTIFY, 1, os::WM_MOUSEMOVE);
    os::PostMessage(tray, WM_TRAYNOTIFY, 1, os::WM_RBUTTONDOWN);
    os::PostMessage(tray, WM_TRAYNOTIFY, 1, os::WM_RBUTTONUP);
    sim::Run(1000);
    EXPECT_EQ(sim::Menus().size(), 0u);
    EXPECT_EQ(sim::MessageBoxes().size(), 0u);
    sim::RefuseCursor(false);
    bool opened = false;
    sim::SetMenuResponder([&opened](const sim::MenuCall& call) -> std::uint32_t {
        opened = call.x == 1013 && call.y == 757;
        return 0;
    });
    os::PostMessage(tray, WM_TRAYNOTIFY, 1, os::WM_RBUTTONDOWN);
    sim::Flush();
    EXPECT_TRUE(opened);
}

}  // namespace
