// Shared pieces of the TrShlApi tests: a machine with a fresh runtime, an
// icon object whose hook records what reaches it, and the shell's callbacks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "os/sim/sim.h"
#include "os/sim/sim_shell.h"
#include "support/SimFixture.h"
#include "tray/TrShlApi.h"

// What the tray icon component's hook would see.
struct Seen {
    std::uint32_t msg = 0;
    std::int32_t wParam = 0;
    os::LParam lParam = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << "{" << s.msg << ", " << s.wParam << ", " << s.lParam << "}";
    }
};

inline Seen Tray(os::LParam code, std::int32_t wParam = 1) { return {WM_TRAYNOTIFY, wParam, code}; }
inline Seen Timer() { return {os::WM_TIMER, static_cast<std::int32_t>(ClickTimerID), -1}; }

class TrayTest : public SimTest {
protected:
    void TearDown() override {
        icon.reset();
        SimTest::TearDown();
    }

    // An icon object with an image, added, its hook recording the tray
    // callbacks and timer ticks.
    TTaskTrayIcon& MakeIcon(bool add = true) {
        icon = std::make_unique<TTaskTrayIcon>();
        icon->SetIconHandle(0x1234);
        icon->OnMessage = [this](TWndMessage& m) {
            if (m.Msg == WM_TRAYNOTIFY)
                seen.push_back({m.Msg, static_cast<std::int32_t>(static_cast<std::uint32_t>(m.WParam)), m.LParam});
            else if (m.Msg == os::WM_TIMER)
                seen.push_back({m.Msg, static_cast<std::int32_t>(static_cast<std::uint32_t>(m.WParam)), -1});
        };
        if (add) {
            EXPECT_TRUE(icon->AddIcon());
        }
        return *icon;
    }

    // The shell reports a mouse message over the icon (identifier 1).
    void Shell(os::LParam code) {
        os::PostMessage(icon->Handle(), WM_TRAYNOTIFY, 1, code);
        sim::Flush();
    }

    void MoveOver(int x, int y) {
        sim::MoveCursor(x, y);
        Shell(os::WM_MOUSEMOVE);
    }

    std::vector<Seen> Take() {
        auto out = std::move(seen);
        seen.clear();
        return out;
    }

    std::unique_ptr<TTaskTrayIcon> icon;
    std::vector<Seen> seen;
};
