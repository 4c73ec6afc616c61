// The end of the session and a close from outside, with the messages sent
// as Windows sends them: to every top-level window of the program, first the
// query, then the end. The choices are saved as 終了 saves them, and nothing
// waits for a person: no box, whatever happens.
#include <filesystem>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "os/sim/sim_shell.h"

namespace {

class SessionEndTest : public AppTest {
protected:
    // The user's choices since the start from an empty file: jump and saver on.
    static void Choose() {
        ChooseFromMenu("カーソルジャンプ");
        ChooseFromMenu("スクリーンセーバー起動");
    }
    static constexpr const char* kSaved = "[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n";

    // A fresh machine and program, with the choices made.
    void StartAfresh() {
        DoneRuntime();
        sim::Reset();
        InitRuntime();
        Start();
        Choose();
    }

    // The system's query to every window; true when all of them agreed.
    static bool Query(os::LParam reasons) {
        const auto answers = sim::SendToTopLevel(os::WM_QUERYENDSESSION, 0, reasons);
        EXPECT_GE(answers.size(), 3u);   // the application's, the form's and the tray icon's at least
        for (const auto& a : answers)
            if (a.result == 0) return false;
        return true;
    }
    static void EndSession(bool ending, os::LParam reasons) {
        sim::SendToTopLevel(os::WM_ENDSESSION, ending ? 1 : 0, reasons);
    }
    // taskkill without /f: WM_CLOSE posted to every top-level window.
    static void PoliteClose() {
        for (const sim::WindowInfo& w : sim::Windows()) os::PostMessage(w.hwnd, os::WM_CLOSE, 0, 0);
        sim::Flush();
    }
};

struct SessionCase {
    const char* name;
    bool writable;
    void (*end)();
    bool ends;   // the program ends (and saves)
};

TEST_F(SessionEndTest, EachEndSavesSilentlyAndACancelledOneChangesNothing) {
    const SessionCase cases[] = {
        {"log-off", true, [] { EndSession(Query(os::ENDSESSION_LOGOFF), os::ENDSESSION_LOGOFF); }, true},
        {"shutdown", true, [] { EndSession(Query(0), 0); }, true},
        {"closed for an update", true,
         [] { EndSession(Query(os::ENDSESSION_CLOSEAPP), os::ENDSESSION_CLOSEAPP); }, true},
        {"cancelled", true,
         [] {
             ASSERT_TRUE(Query(os::ENDSESSION_LOGOFF));
             EndSession(false, os::ENDSESSION_LOGOFF);   // another program said no
         },
         false},
        {"closed politely", true, PoliteClose, true},
        {"log-off, unwritable", false, [] { EndSession(Query(os::ENDSESSION_LOGOFF), os::ENDSESSION_LOGOFF); }, true},
        {"shutdown, unwritable", false, [] { EndSession(Query(0), 0); }, true},
        {"closed for an update, unwritable", false,
         [] { EndSession(Query(os::ENDSESSION_CLOSEAPP), os::ENDSESSION_CLOSEAPP); }, true},
        {"cancelled, unwritable", false,
         [] {
             ASSERT_TRUE(Query(0));
             EndSession(false, 0);
         },
         false},
        {"closed politely, unwritable", false, PoliteClose, true},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        if (!c.writable) std::filesystem::create_directories(IniHostPath());   // not a file: no write can succeed
        const std::uint64_t now = sim::Now();

        c.end();

        EXPECT_EQ(sim::Now(), now);   // answered at once
        EXPECT_TRUE(sim::MessageBoxes().empty());
        EXPECT_EQ(Application->Terminated(), c.ends);
        // An unwritable file is a folder in its place: no write can touch it,
        // so only the missing box tells that the failure was dropped.
        if (c.writable && c.ends) {
            EXPECT_EQ(ReadIni(), kSaved);
        } else if (c.writable) {
            EXPECT_FALSE(IniExists());
        }
        if (!c.ends) {
            // The program goes on: its effects run and its icon stays.
            sim::MoveCursor(0, 300);
            sim::Run(30);
            EXPECT_EQ(sim::Cursor(), (os::Point{W - 2, 300}));
            EXPECT_EQ(sim::TrayIcons().size(), 1u);
            continue;
        }
        // The loop waits for nothing: it ends, and the icon goes with the form.
        Application->Run();
        delete Form1;
        Form1 = nullptr;
        EXPECT_TRUE(sim::TrayIcons().empty());
    }
}

// The end reaches the program while a box of its own is open (the help, or
// an error the user has not closed yet): it saves all the same and the
// program is ending by the time the box's loop gets control back. (The
// simulated box closes when its responder returns; that the system's box
// ends on the quit is for the end-to-end test to show.)
TEST_F(SessionEndTest, AnEndWhileABoxIsOpenSaves) {
    Start();
    Choose();
    bool endedInside = false;
    sim::SetMessageBoxResponder([&endedInside](const sim::MessageBoxCall&) {
        EndSession(Query(os::ENDSESSION_CLOSEAPP), os::ENDSESSION_CLOSEAPP);
        endedInside = Application->Terminated();
        return os::IDOK;
    });
    ChooseFromMenu("ヘルプ");
    EXPECT_TRUE(endedInside);
    EXPECT_EQ(ReadIni(), kSaved);
    EXPECT_EQ(sim::MessageBoxes().size(), 1u);   // the help box alone
}

// The end arrives inside a pump of the program's own: while the tray icon
// lets waiting messages run before its menu opens, and while the menu is
// open. Either way the choices are saved, no menu stays open to hold the
// program up, no command runs after the end, and the program's loop ends.
TEST_F(SessionEndTest, AnEndInsideTheMenusPumpsEndsTheProgram) {
    struct Case {
        const char* name;
        bool endBeforeTheMenu;   // else: while it is open
    };
    for (const Case c : {Case{"before the menu opens", true}, Case{"while the menu is open", false}}) {
        SCOPED_TRACE(c.name);
        StartAfresh();
        const std::size_t menusBefore = sim::Menus().size();
        RespondChoosing("ヘルプ");
        if (!c.endBeforeTheMenu) {
            sim::SetMenuResponder([](const sim::MenuCall& call) -> std::uint32_t {
                EndSession(Query(os::ENDSESSION_CLOSEAPP), os::ENDSESSION_CLOSEAPP);
                for (const auto& item : call.items)
                    if (item.text == "ヘルプ") return item.id;   // the user's click comes too late
                return 0;
            });
        }
        const os::Handle tray = Form1->TrayIcon->TaskTrayIcon()->Handle();
        sim::MoveCursor(1013, 757);
        os::PostMessage(tray, WM_TRAYNOTIFY, 1, os::WM_RBUTTONDOWN);
        // The Restart Manager's messages reach the form while the tray's
        // message is handled, when the icon lets waiting messages run.
        if (c.endBeforeTheMenu)
            for (const std::uint32_t msg : {os::WM_QUERYENDSESSION, os::WM_ENDSESSION})
                os::PostMessage(Form1->Handle(), msg, msg == os::WM_ENDSESSION, os::ENDSESSION_CLOSEAPP);
        sim::Flush();
        sim::SetMenuResponder(nullptr);

        EXPECT_EQ(sim::Menus().size() - menusBefore, c.endBeforeTheMenu ? 0u : 1u);
        EXPECT_TRUE(Application->Terminated());
        EXPECT_EQ(ReadIni(), kSaved);
        EXPECT_TRUE(sim::MessageBoxes().empty());   // ヘルプ never ran
        // The loop ends at once, with nothing left to wait for.
        const std::uint64_t now = sim::Now();
        Application->Run();
        EXPECT_EQ(sim::Now(), now);
        delete Form1;
        Form1 = nullptr;
    }
}

// A killed process writes nothing; only the messages above save.
TEST_F(SessionEndTest, TheQueryAloneWritesNothing) {
    Start();
    Choose();
    EXPECT_TRUE(Query(os::ENDSESSION_LOGOFF));
    EXPECT_FALSE(IniExists());
    EXPECT_FALSE(Application->Terminated());
}

}  // namespace
