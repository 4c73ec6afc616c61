// A day of use on virtual time: the effects switched on and off from the
// tray menu, the user's hand on the mouse, clicks and hovering over the
// icon, and a shell that times out, refuses and restarts now and then, all
// drawn from a fixed seed. Afterwards the icon is there and nothing has piled
// up. POINTRIX_SOAK_HOURS runs longer (or shorter) than the 24 hours.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "app/AppFixture.h"
#include "os/sim/sim_shell.h"
#include "support/ReplacedNew.h"

namespace live_allocations {
std::atomic<long> count{0};
void* Allocate(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    count.fetch_add(1, std::memory_order_relaxed);
    return p;
}
void Free(void* p) {
    if (!p) return;
    count.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace live_allocations

namespace replaced_new {
void* Allocate(std::size_t n) { return live_allocations::Allocate(n); }
void Free(void* p) noexcept { live_allocations::Free(p); }
}  // namespace replaced_new

namespace {

constexpr os::Point kOnIcon{1013, 757};

// What the program holds, kind by kind as the simulator handed it out (the
// handle, USER and GDI counts that Wine reports as 0), and its live
// allocations.
struct Footprint {
    sim::Held held;
    long allocations;
};

class SoakTest : public AppTest {
protected:
    static double Hours() {
        const char* text = std::getenv("POINTRIX_SOAK_HOURS");
        return text ? std::atof(text) : 24.0;
    }

    std::uint32_t Draw(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

    static os::Handle TrayWindow() { return Form1->TrayIcon->TaskTrayIcon()->Handle(); }
    static void OnIcon(os::LParam code) {
        os::PostMessage(TrayWindow(), WM_TRAYNOTIFY, 1, code);
        sim::Flush();
    }

    // The simulator keeps every menu and box it showed; what those records
    // hold is measured by copying them, and is not the program's.
    static long RecordAllocations() {
        const long before = live_allocations::count.load();
        const auto menus = sim::Menus();
        const auto boxes = sim::MessageBoxes();
        return live_allocations::count.load() - before;
    }

    static Footprint Measure() {
        sim::ClearNotifyCalls();
        sim::ClearCursorMoves();
        sim::ClearForeignMessages();
        const long records = RecordAllocations();
        return {sim::HeldObjects(), live_allocations::count.load() - records};
    }

    void MoveSomewhere() {
        switch (Draw(4)) {
        case 0: sim::MoveCursor(static_cast<int>(Draw(3)) * (W - 1) / 2, static_cast<int>(Draw(H))); break;   // an edge
        case 1: sim::MoveCursor(static_cast<int>(Draw(10)), H - 1 - static_cast<int>(Draw(10))); break;      // the corner
        default: sim::MoveCursor(static_cast<int>(Draw(W)), static_cast<int>(Draw(H))); break;
        }
    }

    void Hover() {
        for (int i = 0; i < 3; ++i) {
            sim::MoveCursor(kOnIcon.x + static_cast<int>(Draw(5)), kOnIcon.y - static_cast<int>(Draw(5)));
            OnIcon(os::WM_MOUSEMOVE);
            sim::Run(Draw(300));
        }
    }

    void Click(bool twice) {
        sim::MoveCursor(kOnIcon.x, kOnIcon.y);
        OnIcon(os::WM_MOUSEMOVE);
        OnIcon(os::WM_LBUTTONDOWN);
        OnIcon(os::WM_LBUTTONUP);
        if (!twice) return;
        sim::Run(Draw(400));
        OnIcon(os::WM_LBUTTONDBLCLK);
        OnIcon(os::WM_LBUTTONUP);
    }

    // A right click on the icon and a pick from its menu, or none.
    void Choose() {
        static const char* const captions[] = {"慣性付加", "カーソルジャンプ", "スクリーンセーバー起動", "ヘルプ",
                                               "Pointrix   v.1.00", ""};
        const std::string caption = captions[Draw(6)];
        const std::uint32_t open = Draw(2000);
        sim::SetMenuResponder([&](const sim::MenuCall& call) -> std::uint32_t {
            sim::Run(open);   // the effects go on while the menu is open
            for (const auto& item : call.items)
                if (!caption.empty() && item.text == caption) return item.id;
            return 0;
        });
        sim::MoveCursor(kOnIcon.x, kOnIcon.y);
        OnIcon(os::WM_RBUTTONDOWN);
        OnIcon(os::WM_RBUTTONUP);
        sim::SetMenuResponder(nullptr);
    }

    // The shell's trouble meets the icon when a restart adds it again:
    // refusing the first call, busy for up to six calls without carrying
    // them out, or busy for up to two while carrying them out. Beyond that
    // the icon is lost for good by design (an add refused after a carried-out
    // time-out ends the retries), and so is trouble during a DPI change's
    // re-add (a delete that does not happen gets the add refused); both are
    // reported, not soaked.
    void ShellTrouble() {
        switch (Draw(3)) {
        case 0: sim::FailNotifyIcon(os::E_FAIL_, 1); break;
        case 1: sim::FailNotifyIcon(os::ERROR_TIMEOUT_, 1 + static_cast<int>(Draw(6))); break;
        default: sim::FailNotifyIcon(os::ERROR_TIMEOUT_, 1 + static_cast<int>(Draw(2)), true); break;
        }
    }

    void Use(double hours) {
        const std::uint64_t end = sim::Now() + static_cast<std::uint64_t>(hours * 3600 * 1000);
        while (sim::Now() < end) {
            const std::uint32_t what = Draw(100);
            if (what < 40) MoveSomewhere();
            else if (what < 55) Hover();
            else if (what < 63) Click(false);
            else if (what < 68) Click(true);
            else if (what < 82) Choose();
            else {
                if (what >= 94) {
                    sim::ChangeDpi(Draw(2) ? 96 : 120);
                } else {
                    if (Draw(2)) ShellTrouble();
                    sim::RestartTaskbar();
                }
            }
            sim::Run(Draw(20000));
        }
    }

    // The effects switched off from the menu, the cursor away from the icon,
    // the display as it began; then what is left.
    Footprint Settle() {
        for (TMenuItem* item : {Form1->pmiInertia, Form1->pmiJump, Form1->pmiSaver})
            if (item->Checked()) {
                RespondChoosing(item->Caption);
                sim::MoveCursor(kOnIcon.x, kOnIcon.y);
                OnIcon(os::WM_RBUTTONDOWN);
                sim::SetMenuResponder(nullptr);
            }
        sim::MoveCursor(300, 300);
        sim::ChangeDpi(96);
        sim::Run(2000);
        return Measure();
    }

    std::mt19937 rng{20240611};
};

TEST_F(SoakTest, ADayOfUseLeavesTheIconAndNothingElseBehind) {
    Start();
    // A first hour of the same use makes whatever is made once (the poller
    // on the first hover, the menu's window, the records' containers).
    Use(1);
    const Footprint startUp = Settle();
    Use(Hours());
    EXPECT_EQ(ErrorBoxes(), 0);
    EXPECT_TRUE(Form1->TrayIcon->TaskTrayIcon()->Added());
    EXPECT_TRUE(sim::HasTrayIcon(TrayWindow(), 1));
    const Footprint end = Settle();
    EXPECT_EQ(end.held, startUp.held);
    EXPECT_EQ(end.allocations, startUp.allocations);
}

}  // namespace
