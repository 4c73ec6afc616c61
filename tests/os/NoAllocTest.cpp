// Steady ticking allocates nothing. This file replaces test_os's global
// allocation functions with counting ones; only the measured span counts.
#include <atomic>
#include <cstdlib>
#include <new>

#include "Probe.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Counted(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

os::LResult MoveOnTick(os::Handle, std::uint32_t, os::WParam, os::LParam tick) {
    os::Point p;
    if (os::GetCursorPos(p)) os::SetCursorPos(p.x + (tick % 20 < 10 ? 1 : -1), p.y);
    return 0;
}

TEST_F(OsTest, ThousandsOfTicksAllocateNothing) {
    static int posts = 0;
    gOnMessage = [](os::Handle h, std::uint32_t msg, os::WParam, os::LParam) {
        if (msg == os::WM_TIMER && ++posts % 3 == 0) os::PostMessage(h, os::WM_USER, 0, 0);
    };
    os::SetTimer(wnd, 1, 10, nullptr);
    os::SetTimer(0, 0, 15, &MoveOnTick);
    sim::OnCursorRead([](int) {});
    sim::MoveCursor(500, 300);
    sim::Run(1000);   // containers reach their size
    gArrivals.reserve(gArrivals.size() + 10000);
    sim::ClearCursorMoves();
    gCounting = true;
    for (int i = 0; i < 30; ++i) sim::Run(100);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(sim::CursorMoves().size(), 100u);
}

}  // namespace
