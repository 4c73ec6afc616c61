// A window that logs what reaches it, for the simulator's own tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

#include "os/os.h"
#include "os/sim/sim.h"

// Gives simulator tests a fresh simulated machine and a window whose procedure records the time,
// number and wParam of arriving messages before passing them to an optional hook and then to
// DefWindowProc.
struct Arrival {
    std::uint64_t at;
    std::uint32_t msg;
    os::WParam wParam;
    friend bool operator==(const Arrival&, const Arrival&) = default;
    friend void PrintTo(const Arrival& a, std::ostream* os) {
        *os << "{" << a.at << ", 0x" << std::hex << a.msg << std::dec << ", " << a.wParam << "}";
    }
};

inline std::vector<Arrival> gArrivals;
// Runs for every message the probe receives, after it is logged.
inline std::function<void(os::Handle, std::uint32_t, os::WParam, os::LParam)> gOnMessage;

inline os::LResult ProbeProc(os::Handle hwnd, std::uint32_t msg, os::WParam w, os::LParam l) {
    // Creation happens inside SetUp, after the log is cleared, so logging it would leave an entry
    // ahead of the test's own.
    if (msg == os::WM_CREATE || msg == os::WM_DESTROY) return 0;
    gArrivals.push_back({sim::Now(), msg, w});
    if (gOnMessage) gOnMessage(hwnd, msg, w, l);
    return os::DefWindowProc(hwnd, msg, w, l);
}

class OsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        gArrivals.clear();
        gOnMessage = nullptr;
        os::WndClass wc;
        wc.proc = &ProbeProc;
        wc.className = "Probe";
        ASSERT_TRUE(os::RegisterClass(wc));
        wnd = os::CreateWindowEx(0, "Probe", "probe", os::WS_POPUP, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_NE(wnd, 0u);
    }
    // A hook may capture a test's locals by reference, so it must go before another test can send
    // messages.
    void TearDown() override { gOnMessage = nullptr; }

    os::Handle wnd = 0;
};
