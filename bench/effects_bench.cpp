// What one tick of each effect costs on the simulator, beside its floor: the
// same system calls made bare, from a plain window procedure on the same
// kind of timer, through the same backend, in the same run.
//
//   Path    timer message -> runtime dispatch -> the effect's handler
//   Floor   timer message -> a bare procedure making the tick's system calls
//   Handler the handler called directly (no message, no dispatch)
//
// The floor makes exactly the calls one tick makes (cursor reads, screen-size
// queries, moves, screen-saver requests), counted from a tick in the same
// state. At the end the ratio Path / Floor is printed per effect; the goal is
// at most 1.20. Times are CPU times (steadier than wall time on a shared
// machine). Run a Release build (no sanitizers):
//   cmake -S . -B build/host-perf -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/host-perf --target bench_effects && build/host-perf/bench/bench_effects
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/Unit1.h"
#include "os/sim/sim.h"

namespace {

constexpr int W = 1024, H = 768;

// A started program (every effect off) with the cursor in the middle.
struct Program {
    Program() {
        sim::Reset();
        InitRuntime();
        sim::SetScreenSize(W, H);
        Application->Initialize();
        Application->CreateForm(Form1);
        sim::MoveCursor(500, 400);
    }
    ~Program() {
        DoneRuntime();
        Form1 = nullptr;
    }
};

struct Effect {
    const char* name;
    std::uint32_t interval;
    TTimer* TForm1::*timer;
    void (TForm1::*handler)(TObject*);
    void (*hand)(int i);   // the user's hand before each tick
};

// The hand moves a little between ticks, so the inertia effect has work to do.
void Wiggle(int i) { sim::MoveCursor(500 + (i % 40), 400 + (i % 7)); }
// A corner: all four tests of the jump, two moves.
void ToCorner(int) { sim::MoveCursor(0, 0); }
// Resting in the saver's corner: a request on every tick.
void InSaverCorner(int) { sim::MoveCursor(3, H - 3); }

const Effect kEffects[] = {
    {"Inertia", 50, &TForm1::timInertia, &TForm1::timInertiaTimer, Wiggle},
    {"Jump", 30, &TForm1::timJump, &TForm1::timJumpTimer, ToCorner},
    {"Saver", 1000, &TForm1::timSSaver, &TForm1::timSSaverTimer, InSaverCorner},
};

// The system calls of one tick.
struct Calls {
    std::uint64_t reads = 0, metrics = 0, moves = 0, saverRequests = 0;
};
Calls Snapshot() {
    return {sim::CursorReadCount(), sim::ScreenMetricQueries(), sim::CursorMoves().size(),
            std::uint64_t(sim::ScreenSaverRequests())};
}

void BM_Path(benchmark::State& state, const Effect& e) {
    Program p;
    (Form1->*e.timer)->SetEnabled(true);
    int i = 0;
    for (auto _ : state) {
        e.hand(++i);
        sim::Run(e.interval);
        if (i % 4096 == 0) sim::ClearCursorMoves();
    }
}

void BM_Handler(benchmark::State& state, const Effect& e) {
    Program p;
    int i = 0;
    for (auto _ : state) {
        e.hand(++i);
        (Form1->*e.handler)(Form1->*e.timer);
        if (i % 4096 == 0) sim::ClearCursorMoves();
    }
}

Calls g_floorCalls;

os::LResult FloorProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (msg != os::WM_TIMER) return os::DefWindowProc(hwnd, msg, wParam, lParam);
    os::Point pt{};
    int metric = 0;
    for (std::uint64_t n = 0; n < g_floorCalls.reads; ++n) os::GetCursorPos(pt);
    for (std::uint64_t n = 0; n < g_floorCalls.metrics; ++n) metric += os::GetSystemMetrics(n % 2);
    for (std::uint64_t n = 0; n < g_floorCalls.moves; ++n) os::SetCursorPos(pt.x + metric % 2, pt.y);
    for (std::uint64_t n = 0; n < g_floorCalls.saverRequests; ++n)
        os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_SCREENSAVE, 0);
    return 0;
}

void BM_Floor(benchmark::State& state, const Effect& e) {
    Calls perTick;
    {
        // One tick of the program in the same state says which calls to make.
        // The second tick: the first leaves the state later ticks find.
        Program p;
        e.hand(1);
        (Form1->*e.handler)(Form1->*e.timer);
        e.hand(2);
        const Calls before = Snapshot();
        (Form1->*e.handler)(Form1->*e.timer);
        const Calls after = Snapshot();
        perTick = {after.reads - before.reads, after.metrics - before.metrics, after.moves - before.moves,
                   after.saverRequests - before.saverRequests};
    }
    sim::Reset();
    sim::SetScreenSize(W, H);
    g_floorCalls = perTick;
    os::WndClass wc;
    wc.proc = &FloorProc;
    wc.className = "BenchFloor";
    os::RegisterClass(wc);
    const os::Handle hwnd = os::CreateWindowEx(0, "BenchFloor", "", 0, 0, 0, 0, 0, 0, 0, 0);
    os::SetTimer(hwnd, 1, e.interval, nullptr);
    int i = 0;
    for (auto _ : state) {
        e.hand(++i);
        sim::Run(e.interval);
        if (i % 4096 == 0) sim::ClearCursorMoves();
    }
    state.counters["reads"] = double(perTick.reads);
    state.counters["metrics"] = double(perTick.metrics);
    state.counters["moves"] = double(perTick.moves);
    state.counters["saver"] = double(perTick.saverRequests);
    os::DestroyWindow(hwnd);
}

// Prints the usual table, then Path / Floor per effect.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                FNs[r.run_name.function_name] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-8s %12s %12s %8s  (CPU ns per tick; goal: at most 1.20)\n", "effect", "path", "floor", "ratio");
        for (const Effect& e : kEffects) {
            const double path = FNs[std::string("Path/") + e.name], floor = FNs[std::string("Floor/") + e.name];
            if (path > 0 && floor > 0) std::printf("%-8s %12.1f %12.1f %8.3f\n", e.name, path, floor, path / floor);
        }
    }

private:
    std::map<std::string, double> FNs;
};

}  // namespace

int main(int argc, char** argv) {
    // Registered side by side, so each path runs next to its floor.
    for (const Effect& e : kEffects) {
        benchmark::RegisterBenchmark((std::string("Path/") + e.name).c_str(), BM_Path, e);
        benchmark::RegisterBenchmark((std::string("Floor/") + e.name).c_str(), BM_Floor, e);
        benchmark::RegisterBenchmark((std::string("Handler/") + e.name).c_str(), BM_Handler, e);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
