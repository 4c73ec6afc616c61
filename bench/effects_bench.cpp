// What one tick of each effect costs, on the simulator: the handler alone and
// the whole road from the timer's message through the runtime. Run a Release
// build for figures (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers).
#include <benchmark/benchmark.h>

#include "app/Unit1.h"
#include "os/sim/sim.h"

namespace {

// A started program with the cursor somewhere in the middle of the screen.
struct Program {
    Program() {
        sim::Reset();
        InitRuntime();
        sim::SetScreenSize(1024, 768);
        Application->Initialize();
        Application->CreateForm(Form1);
        sim::MoveCursor(500, 400);
    }
    ~Program() {
        DoneRuntime();
        Form1 = nullptr;
    }
};

// The hand moves a little between ticks, so the inertia effect has work to do.
void Wiggle(int i) { sim::MoveCursor(500 + (i % 40), 400 + (i % 7)); }

void BM_InertiaTick(benchmark::State& state) {
    Program p;
    int i = 0;
    for (auto _ : state) {
        Wiggle(++i);
        Form1->timInertiaTimer(Form1->timInertia);
    }
}
BENCHMARK(BM_InertiaTick);

void BM_JumpTickAtEdge(benchmark::State& state) {
    Program p;
    for (auto _ : state) {
        sim::MoveCursor(0, 0);   // a corner: all four tests, two moves
        Form1->timJumpTimer(Form1->timJump);
    }
}
BENCHMARK(BM_JumpTickAtEdge);

void BM_SaverTickInCorner(benchmark::State& state) {
    Program p;
    sim::MoveCursor(3, 765);
    for (auto _ : state) Form1->timSSaverTimer(Form1->timSSaver);
}
BENCHMARK(BM_SaverTickInCorner);

// Timer message, runtime dispatch and handler: one simulated second of the
// jump effect (33 ticks) per iteration.
void BM_JumpSecondThroughMessageLoop(benchmark::State& state) {
    Program p;
    Form1->timJump->SetEnabled(true);
    for (auto _ : state) sim::Run(1000);
}
BENCHMARK(BM_JumpSecondThroughMessageLoop);

}  // namespace

BENCHMARK_MAIN();
