// What one tick of each effect costs on the simulator, beside its floor, in
// one run with the arms in random order:
//
//   Path   the hand, then the clock moves one period: the timer's WM_TIMER,
//          the runtime's dispatch, the effect's handler
//   Floor  the hand, then one period: WM_TIMER of a plain SetTimer timer to
//          a plain window procedure making the tick's system calls
//   Hand   the hand and the clock moving one period, with nothing armed
//
// The floor (bench/floor_ticks.h) makes the calls one tick makes, in its
// order: at the start the calls of a real tick and of the floor's, each in
// the state the hand leaves, are counted and must match, and so must the
// periods; so must those of the resident floors (bench/wine/tray_floor.cpp)
// with the cursor at rest. Each round runs
// every cell (effect x arm) once, in an order shuffled anew per round; a cell
// is a fresh machine, a short warm-up and `ticks` timed ticks. Per round the tick's cost is the arm less Hand
// of the same round, and the ratio is Path / Floor of the same round. Printed:
// the median over the rounds and the spread (25th to 75th percentile, and
// lowest to highest). Times are the main thread's CPU time.
//
// Under callgrind each cell's ticks are dumped on their own
// (bench/effects-callgrind.sh reads them as instructions per tick).
//
//   cmake -S . -B build/host-perf -DCMAKE_BUILD_TYPE=Release
//   cmake --build build/host-perf --target bench_effects -j2
//   build/host-perf/bench/bench_effects [--rounds N] [--ticks N] [--seed N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include "app/Unit1.h"
#include "os/desktop.h"
#include "floor_ticks.h"
#include "stats.h"
#include "os/sim/sim.h"

static_assert(floor_ticks::kBarKeptTicks == Effects::kBarKeptTicks, "the floor keeps the bar answer as the jump does");

namespace {

constexpr int W = 1024, H = 768;

// One monitor W x H, or the layout given.
void UseLayout(const std::vector<sim::Monitor>* layout) {
    if (layout)
        sim::SetMonitorsQuietly(*layout);
    else
        sim::SetScreenSize(W, H);
}

// A started program (every effect off) with the cursor in the middle.
struct Program {
    explicit Program(const std::vector<sim::Monitor>* layout) {
        sim::Reset();
        InitRuntime();
        UseLayout(layout);
        Application->Initialize();
        Application->CreateForm(Form1);
        sim::MoveCursor(500, 400);
    }
    ~Program() {
        DoneRuntime();
        Form1 = nullptr;
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
};

// The floor's calls, through the simulated system.
struct SimSys {
    os::Handle hwnd;
    os::Point Read() const {
        os::Point pt{};
        os::GetCursorPos(pt);
        return pt;
    }
    int Monitors() const { return os::GetSystemMetrics(os::SM_CMONITORS); }
    int Width() const { return os::GetSystemMetrics(os::SM_CXSCREEN); }
    int Height() const { return os::GetSystemMetrics(os::SM_CYSCREEN); }
    struct Box {
        int w, h;
    };
    Box Enumerate() const {
        os::Rect box{};
        os::EnumDisplayMonitors(
            [](os::Handle, const os::Rect& r, void* data) noexcept {
                auto& b = *static_cast<os::Rect*>(data);
                b = {std::min(b.left, r.left), std::min(b.top, r.top), std::max(b.right, r.right),
                     std::max(b.bottom, r.bottom)};
                return true;
            },
            &box);
        return {box.right - box.left, box.bottom - box.top};
    }
    void Move(int x, int y) const { os::SetCursorPos(x, y); }
    void ScreenSaver() const { os::SendMessage(hwnd, os::WM_SYSCOMMAND, os::SC_SCREENSAVE, 0); }
    void Key(int vk) const { os::GetAsyncKeyState(vk); }
    void CursorFlags() const {
        std::uint32_t flags;
        os::GetCursorInfo(flags);
    }
    void Clip() const {
        os::Rect clip;
        os::GetClipCursor(clip);
    }
    os::Handle Front() const { return os::GetForegroundWindow(); }
    void WindowRect(os::Handle window) const {
        os::Rect rect;
        os::GetWindowRect(window, rect);
    }
    void Checked() const {
        struct Found {
            os::Handle monitors[8];
            int n = 0;
        } found;
        os::EnumDisplayMonitors(
            [](os::Handle monitor, const os::Rect&, void* data) noexcept {
                auto& f = *static_cast<Found*>(data);
                if (f.n < 8) f.monitors[f.n++] = monitor;
                return true;
            },
            &found);
        for (int i = 0; i < found.n; ++i) os::IsMirroringMonitor(found.monitors[i]);
    }
    void AutoHide(unsigned edge, int w, int h) const { os::GetAutoHideBarEx(edge, os::Rect{0, 0, w, h}); }
};

struct Effect {
    const char* name;
    std::uint32_t interval;
    TTimer* TForm1::*timer;
    void (TForm1::*handler)(TObject*);
    void (*hand)(int i);   // the user's hand before each tick
    void (*bare)(SimSys&);
    const std::vector<sim::Monitor>* layout = nullptr;   // one monitor W x H when null
};

// The primary and a shorter monitor to its right: the layout is enumerated
// on every tick.
const std::vector<sim::Monitor> kTwoMonitors = {{{0, 0, W, H}}, {{W, 0, W + 800, 600}}};

// The hand sweeps across the screen, so every inertia tick steps the cursor.
void Sweep(int i) { sim::MoveCursor(100 + (i * 20) % 800, 400); }
// A corner: all four tests of the jump, two moves.
void ToCorner(int) { sim::MoveCursor(0, 0); }
// Resting in the saver's corner: a request on every tick.
void InSaverCorner(int) { sim::MoveCursor(3, H - 3); }

const Effect kEffects[] = {
    {"Inertia", floor_ticks::kInertiaMs, &TForm1::timInertia, &TForm1::timInertiaTimer, Sweep,
     [](SimSys& s) { floor_ticks::Inertia(s); }},
    {"Jump", floor_ticks::kJumpMs, &TForm1::timJump, &TForm1::timJumpTimer, ToCorner, floor_ticks::Jump<SimSys>},
    {"Saver", floor_ticks::kSaverMs, &TForm1::timSSaver, &TForm1::timSSaverTimer, InSaverCorner,
     floor_ticks::Saver<SimSys>},
    {"Inertia2", floor_ticks::kInertiaMs, &TForm1::timInertia, &TForm1::timInertiaTimer, Sweep,
     [](SimSys& s) { floor_ticks::Inertia(s); }, &kTwoMonitors},
    {"Jump2", floor_ticks::kJumpMs, &TForm1::timJump, &TForm1::timJumpTimer, ToCorner, floor_ticks::Jump<SimSys>,
     &kTwoMonitors},
};
constexpr int kEffectCount = sizeof kEffects / sizeof kEffects[0];

// The cursor at rest in the middle of the screen, as bench/wine-resident.sh
// leaves it: the floors of its tray_floor (--settings) are checked here.
void AtRest(int) { sim::MoveCursor(512, 384); }
// The inertia at rest there too: no glide left from the program's start.
void InertiaAtRest(int i) {
    AtRest(i);
    if (!Form1) return;
    Form1->Inertia = {};
    Form1->Inertia.PrevX = 512;
    Form1->Inertia.PrevY = 384;
}
const Effect kAtRest[] = {
    {"Inertia at rest", floor_ticks::kInertiaMs, &TForm1::timInertia, &TForm1::timInertiaTimer, InertiaAtRest,
     [](SimSys& s) { floor_ticks::Inertia(s, 0); }},
    {"Jump at rest", floor_ticks::kJumpMs, &TForm1::timJump, &TForm1::timJumpTimer, AtRest,
     floor_ticks::Jump<SimSys>},
    {"Saver at rest", floor_ticks::kSaverMs, &TForm1::timSSaver, &TForm1::timSSaverTimer, AtRest,
     floor_ticks::Saver<SimSys>},
};

// The system calls of one tick.
struct Calls {
    std::uint64_t reads = 0, metrics = 0, enums = 0, moves = 0, saverRequests = 0, asides = 0;
    bool operator==(const Calls&) const = default;
};
// The reads that tell whether an effect stands aside, of every kind.
std::uint64_t AsideReadCount() {
    std::uint64_t n = 0;
    for (int r = 0; r < int(sim::Read::Count); ++r) n += sim::ReadCalls(sim::Read(r));
    return n;
}
Calls Snapshot() {
    return {sim::CursorReadCount(), sim::ScreenMetricQueries(), sim::MonitorEnumerations(), sim::CursorMoves().size(),
            std::uint64_t(sim::ScreenSaverRequests()), AsideReadCount()};
}

// The calls of the second of two ticks (the first leaves the state later
// ticks find), each after the hand.
template <class Tick>
Calls CallsOfSecondTick(const Effect& e, Tick tick) {
    e.hand(1);
    tick();
    e.hand(2);
    const Calls before = Snapshot();
    tick();
    const Calls after = Snapshot();
    return {after.reads - before.reads, after.metrics - before.metrics, after.enums - before.enums,
            after.moves - before.moves, after.saverRequests - before.saverRequests, after.asides - before.asides};
}

const Effect* g_floorEffect = nullptr;
// The program's windows (its form, the application's, the runtime's timer
// window, the tray's): the floor's machine gets as many, for the simulator
// finds a window in a table that grows with them, where Windows' handle
// lookup does not.
std::size_t g_programWindows = 0;

os::LResult FloorProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (msg != os::WM_TIMER) return os::DefWindowProc(hwnd, msg, wParam, lParam);
    SimSys sys{hwnd};
    g_floorEffect->bare(sys);
    return 0;
}

// A fresh machine with the floor's window; its timer is armed at `interval`.
os::Handle StartFloor(const Effect& e) {
    sim::Reset();
    UseLayout(e.layout);
    g_floorEffect = &e;
    floor_ticks::g_jumpTicksOnEnds = 0;
    os::WndClass wc;
    wc.proc = &FloorProc;
    wc.className = "BenchFloor";
    os::RegisterClass(wc);
    const os::Handle hwnd = os::CreateWindowEx(0, "BenchFloor", "", 0, 0, 0, 0, 0, 0, 0, 0);
    while (sim::Windows().size() < g_programWindows) os::CreateWindowEx(0, "BenchFloor", "", 0, 0, 0, 0, 0, 0, 0, 0);
    return hwnd;
}

// The program's tick and the floor's make the same calls at the same
// period, or the figures compare different work.
Calls CheckedCalls(const Effect& e) {
    Calls program;
    {
        Program p(e.layout);
        g_programWindows = sim::Windows().size();
        if ((Form1->*e.timer)->Interval() != e.interval) {
            std::fprintf(stderr, "bench_effects: %s: the program's timer runs every %u ms, the floor's every %u\n",
                         e.name, unsigned((Form1->*e.timer)->Interval()), unsigned(e.interval));
            std::exit(1);
        }
        program = CallsOfSecondTick(e, [&] { (Form1->*e.handler)(Form1->*e.timer); });
    }
    const os::Handle hwnd = StartFloor(e);
    SimSys sys{hwnd};
    const Calls bare = CallsOfSecondTick(e, [&] { e.bare(sys); });
    os::DestroyWindow(hwnd);
    if (!(bare == program)) {
        std::fprintf(stderr, "bench_effects: %s: the floor makes other calls than the tick\n", e.name);
        std::exit(1);
    }
    return program;
}

enum Arm { kPath, kFloor, kHand, kArmCount };
const char* const kArmNames[] = {"Path", "Floor", "Hand"};

double ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// The hand and one period, `ticks` times; the whole loop is one cell's
// figure (and, under callgrind, one dump).
double TimeTicks(const Effect& e, Arm arm, int ticks) {
    const std::string dumpName = std::string(kArmNames[arm]) + "/" + e.name;
    constexpr int kWarmUp = 64;
    for (int i = 1; i <= kWarmUp; ++i) {
        e.hand(i);
        sim::Run(e.interval);
    }
    CALLGRIND_ZERO_STATS;
    const double t0 = ThreadCpuNs();
    for (int i = 1; i <= ticks; ++i) {
        e.hand(i);
        sim::Run(e.interval);
        if (i % 4096 == 0) sim::ClearCursorMoves();
    }
    const double t1 = ThreadCpuNs();
    CALLGRIND_DUMP_STATS_AT(dumpName.c_str());
    return (t1 - t0) / ticks;
}

// One cell: a fresh machine set up for the arm, then its ticks.
double RunCell(const Effect& e, Arm arm, int ticks) {
    if (arm == kPath) {
        Program p(e.layout);
        (Form1->*e.timer)->SetEnabled(true);
        return TimeTicks(e, arm, ticks);
    }
    if (arm == kHand) {
        sim::Reset();
        UseLayout(e.layout);
        return TimeTicks(e, arm, ticks);
    }
    const os::Handle hwnd = StartFloor(e);
    os::SetTimer(hwnd, 1, e.interval, nullptr);
    const double ns = TimeTicks(e, arm, ticks);
    os::DestroyWindow(hwnd);
    return ns;
}

void PrintRow(const char* effect, const char* what, const std::vector<double>& v, const char* format) {
    std::printf("%-8s %-6s", effect, what);
    for (const double p : {0.5, 0.25, 0.75, 0.0, 1.0}) std::printf(format, bench_stats::Percentile(v, p));
    std::printf("\n");
}

int IntArg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(1, IntArg(argc, argv, "--rounds", 31));
    const int ticks = std::max(1, IntArg(argc, argv, "--ticks", 20000));
    const unsigned seed = static_cast<unsigned>(IntArg(argc, argv, "--seed", int(std::random_device{}() & 0x7fffffff)));

    Calls calls[kEffectCount];
    for (int e = 0; e < kEffectCount; ++e) calls[e] = CheckedCalls(kEffects[e]);
    for (const Effect& e : kAtRest) CheckedCalls(e);

    // ns[effect][arm][round]
    std::vector<double> ns[kEffectCount][kArmCount];
    std::vector<std::pair<int, Arm>> cells;
    for (int e = 0; e < kEffectCount; ++e)
        for (int a = 0; a < kArmCount; ++a) cells.emplace_back(e, Arm(a));
    std::mt19937 rng(seed);
    for (int r = 0; r < rounds; ++r) {
        std::shuffle(cells.begin(), cells.end(), rng);
        for (const auto& [e, a] : cells) ns[e][a].push_back(RunCell(kEffects[e], a, ticks));
    }

    std::printf("%d rounds of %d ticks per cell, arms in random order (seed %u); main thread CPU ns per tick,\n"
                "the hand and the clock (Hand) taken off; goal: path / floor at most 1.10\n\n",
                rounds, ticks, seed);
    std::printf("%-8s %-6s %9s %9s %9s %9s %9s\n", "effect", "", "median", "p25", "p75", "min", "max");
    for (int e = 0; e < kEffectCount; ++e) {
        const Calls& c = calls[e];
        std::vector<double> path, floor, ratio;
        for (int r = 0; r < rounds; ++r) {
            const double hand = ns[e][kHand][r];
            path.push_back(ns[e][kPath][r] - hand);
            floor.push_back(ns[e][kFloor][r] - hand);
            ratio.push_back(path.back() / floor.back());
        }
        const char* name = kEffects[e].name;
        PrintRow(name, "path", path, " %9.1f");
        PrintRow(name, "floor", floor, " %9.1f");
        PrintRow(name, "hand", ns[e][kHand], " %9.1f");
        PrintRow(name, "ratio", ratio, " %9.3f");
        std::printf("%-8s calls per tick: %llu reads, %llu metric queries, %llu monitor enumerations, %llu moves, "
                    "%llu screen-saver requests, %llu reads of the states it stands aside in\n",
                    name, (unsigned long long)c.reads, (unsigned long long)c.metrics, (unsigned long long)c.enums,
                    (unsigned long long)c.moves, (unsigned long long)c.saverRequests, (unsigned long long)c.asides);
    }
    return 0;
}
