// Exception safety when memory runs out: every allocation of a construction
// fails in turn, and what failed leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "os/sim/sim.h"
#include "runtime/Forms.h"
#include "support/ReplacedNew.h"
#include "tray/Taskbar.h"

namespace failing {
// -1: no failure armed; n: the allocation after n more fails.
std::atomic<long> countdown{-1};
// The armed failure came: whether or not it escaped, later allocations are
// still to be tried.
std::atomic<bool> fired{false};

void* Allocate(std::size_t n) {
    long c = countdown.load();
    while (c >= 0) {
        if (countdown.compare_exchange_weak(c, c - 1)) {
            if (c == 0) {
                fired = true;
                throw std::bad_alloc();
            }
            break;
        }
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace failing

namespace replaced_new {
void* Allocate(std::size_t n) { return failing::Allocate(n); }
void Free(void* p) noexcept { std::free(p); }
}  // namespace replaced_new

namespace {

// Runs `make` on a fresh machine with the 1st, 2nd, ... allocation failing
// until one run makes fewer allocations than the one armed to fail; `check`
// looks at what is left after each run. A failure caught inside (a window
// procedure's catch-all) does not end the sweep.
void EachAllocationFails(const std::function<void()>& make, const std::function<void()>& check) {
    for (long n = 0;; ++n) {
        sim::Reset();
        InitRuntime();
        failing::fired = false;
        failing::countdown = n;
        try {
            make();
        } catch (const std::bad_alloc&) {
        }
        failing::countdown = -1;
        check();
        DoneRuntime();
        if (!failing::fired) break;
        ASSERT_LT(n, 10000) << "never gets through";
    }
}

void NothingOfTheTrayIsLeft() {
    EXPECT_EQ(TrayIconWinProcList, nullptr);
    EXPECT_FALSE(sim::ClassRegistered(TaskTrayClassName));
    EXPECT_EQ(sim::LiveThreads(), 0);
}

TEST(AllocFailure, NotificationIconObject) {
    EachAllocationFails([] { std::make_unique<TTaskTrayIcon>()->AddIcon(); }, NothingOfTheTrayIsLeft);
}

TEST(AllocFailure, TrayIconComponentGivesTheApplicationItsHandlersBack) {
    int restores = 0;
    EachAllocationFails(
        [&] {
            Application->OnRestore = [&restores](TObject*) { ++restores; };
            auto tray = std::make_unique<TTrayIcon>(nullptr);
            tray->SetVisible(false);
            tray->SetVisible(true);
        },
        [&] {
            NothingOfTheTrayIsLeft();
            restores = 0;
            if (Application->OnRestore) Application->OnRestore(Application);
            EXPECT_LE(restores, 1);
            EXPECT_FALSE(Application->OnMinimize);
        });
}

}  // namespace
