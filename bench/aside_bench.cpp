// What each read the effects make before they act costs on the simulator:
// the buttons, the cursor's flags, its clip, the foreground window (one in
// front that covers nothing, and a fullscreen game, read to the end), an
// auto-hide bar, and the whole question as a moving tick asks it.
//
//   cmake -S . -B build/host-perf -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/host-perf --target bench_aside -j2
//   build/host-perf/bench/bench_aside
#include <benchmark/benchmark.h>

#include "app/Effects.h"
#include "os/desktop.h"
#include "os/shell.h"
#include "os/sim/sim.h"
#include "os/sim/sim_shell.h"

namespace {

const std::vector<sim::Monitor> kTwo = {{{0, 0, 1024, 768}}, {{1024, 0, 1824, 600}}};
const os::Point kAt{500, 300};

// A fresh machine on two monitors, a window of another program in front,
// the layout as a tick reads it.
Effects::TDesktop Machine(os::Rect front) {
    sim::Reset();
    sim::SetMonitorsQuietly(kTwo);
    const os::Handle w = sim::AddForeignWindow("Game", os::WS_POPUP, 77);
    sim::SetWindowRect(w, front);
    sim::ActivateWindow(w);
    Effects::TDesktop d;
    Effects::ReadDesktop(d);
    return d;
}

const os::Rect kSmall{100, 100, 600, 500};
const os::Rect kFull{0, 0, 1024, 768};

void Buttons(benchmark::State& state) {
    Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::ButtonHeld());
}
BENCHMARK(Buttons);

void CursorFlags(benchmark::State& state) {
    Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::CursorHidden());
}
BENCHMARK(CursorFlags);

void Clip(benchmark::State& state) {
    const Effects::TDesktop d = Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::CursorConfined(d));
}
BENCHMARK(Clip);

void ForegroundCoveringNothing(benchmark::State& state) {
    const Effects::TDesktop d = Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::FullscreenInFront(d, kAt));
}
BENCHMARK(ForegroundCoveringNothing);

void ForegroundFullscreen(benchmark::State& state) {
    const Effects::TDesktop d = Machine(kFull);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::FullscreenInFront(d, kAt));
}
BENCHMARK(ForegroundFullscreen);

void AutoHideBar(benchmark::State& state) {
    const Effects::TDesktop d = Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::AutoHideBar(d.Monitor(0), os::ABE_LEFT));
}
BENCHMARK(AutoHideBar);

// No state holds: every read of a moving tick or a jump's edge.
void WholeQuestion(benchmark::State& state) {
    const Effects::TDesktop d = Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::StandsAside(&d, kAt));
}
BENCHMARK(WholeQuestion);

// The saver's question, which reads the layout itself.
void WholeQuestionWithLayout(benchmark::State& state) {
    Machine(kSmall);
    for (auto _ : state) benchmark::DoNotOptimize(Effects::StandsAside(nullptr, {5, 763}));
}
BENCHMARK(WholeQuestionWithLayout);

// For scale: one cursor read.
void CursorRead(benchmark::State& state) {
    Machine(kSmall);
    os::Point p;
    for (auto _ : state) benchmark::DoNotOptimize(os::GetCursorPos(p));
}
BENCHMARK(CursorRead);

}  // namespace

BENCHMARK_MAIN();
