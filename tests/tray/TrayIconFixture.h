// Shared pieces of the tray icon component's tests: a form that loads one
// component as a form resource would, and what the notification area shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "os/sim/sim.h"
#include "os/sim/sim_shell.h"
#include "runtime/Forms.h"
#include "support/SimFixture.h"
#include "tray/Taskbar.h"

// A form whose resource holds one tray icon; `setUp` writes its stored
// properties while the form loads.
class TTrayForm : public TForm {
public:
    TTrayForm(TComponent* AOwner, const std::function<void(TTrayForm&)>& setUp) : TForm(AOwner) {
        BeginLoading();
        Tray = new TTrayIcon(this);
        Tray->Name = "TrayIcon";
        Menu = new TPopupMenu(this);
        if (setUp) setUp(*this);
        EndLoading();
    }
    TTrayIcon* Tray = nullptr;
    TPopupMenu* Menu = nullptr;
};

class TrayIconTest : public SimTest {
protected:
    void TearDown() override {
        delete tray;   // nullptr when a form owns it or a case freed it
        tray = nullptr;
        SimTest::TearDown();
    }

    // A component made in code: no Loaded, so nothing is shown yet.
    TTrayIcon& Make() {
        tray = new TTrayIcon(nullptr);
        return *tray;
    }
    // A component made in code and put into the notification area.
    TTrayIcon& MakeShown() {
        Make();
        tray->SetVisible(false);
        tray->SetVisible(true);
        EXPECT_EQ(sim::TrayIcons().size(), 1u);
        return *tray;
    }
    // Owned by a form (freed with the application).
    TTrayForm& MakeForm(const std::function<void(TTrayForm&)>& setUp = nullptr) {
        auto* form = new TTrayForm(Application, setUp);
        return *form;
    }

    // The resource the notification area shows; "" with no icon there.
    static std::string Shown() {
        const auto icons = sim::TrayIcons();
        return icons.empty() ? std::string() : sim::IconName(icons.at(0).hIcon);
    }
    static std::string ShownTip() {
        const auto icons = sim::TrayIcons();
        return icons.empty() ? std::string() : std::string(icons.at(0).szTip);
    }
    static std::size_t ShellCalls() { return sim::NotifyCalls().size(); }

    // The shell reports a mouse message over the icon.
    static void Shell(TTrayIcon& t, os::LParam code, os::WParam wParam = 1) {
        os::PostMessage(t.TaskTrayIcon()->Handle(), WM_TRAYNOTIFY, wParam, code);
        sim::Flush();
    }

    static TStringList List(std::initializer_list<const char*> names) {
        TStringList list;
        for (const char* n : names) list.Add(n);
        return list;
    }

    TTrayIcon* tray = nullptr;
};
