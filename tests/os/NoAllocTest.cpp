// Steady ticking allocates nothing. This file holds test_os's counting
// allocation functions.
#include "Probe.h"
#include "support/CountingAllocator.h"

namespace {

// Counts allocations over 3000 ms of virtual time in which one timer reaches the probe window and
// another drives this callback, which nudges the cursor right or left by the tick value.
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
    // The probe logs each message in the counted stretch, about 300 ticks and 100 posts, so growth
    // must be paid for here.
    gArrivals.reserve(gArrivals.size() + 10000);
    sim::ClearCursorMoves();
    EXPECT_EQ(counting_allocator::Count([] {
                  for (int i = 0; i < 30; ++i) sim::Run(100);
              }),
              0);
    EXPECT_GT(sim::CursorMoves().size(), 100u);
}

}  // namespace
