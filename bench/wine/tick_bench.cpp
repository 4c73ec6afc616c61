// Under Wine: one tick handler of each effect against the bare real calls that
// tick makes, alternating in one run, and the ratio. The user's hand (the
// move that puts the cursor where the tick has work) is timed alone too and
// taken off both sides.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/Unit1.h"
#include "os/os.h"

namespace {

int W = 0, H = 0;

void Wiggle(int i) { os::SetCursorPos(500 + (i % 40), 400 + (i % 7)); }
void ToCorner(int) { os::SetCursorPos(0, 0); }
void InSaverCorner(int) { os::SetCursorPos(3, H - 3); }

// The calls one tick makes in the state its hand leaves, in the tick's order
// and to the same targets (under Wine a read right after a move costs more
// than one before it), as the simulator benchmark counts them.
os::Point Read() {
    os::Point p{};
    os::GetCursorPos(p);
    return p;
}
void BareInertia() {   // 10 reads, 2 size queries, 1 move
    const os::Point at = Read();
    Read();
    Read();
    Read();
    Read();
    os::GetSystemMetrics(os::SM_CXSCREEN);
    Read();
    os::GetSystemMetrics(os::SM_CYSCREEN);
    Read();
    Read();
    os::SetCursorPos(at.x + 2, at.y);
    Read();
    Read();
}
void BareJump() {   // from a corner: 6 reads, 4 size queries, 2 moves
    Read();
    const int y = Read().y;
    os::SetCursorPos(os::GetSystemMetrics(os::SM_CXSCREEN) - 2, y);
    Read();
    const int targetY = os::GetSystemMetrics(os::SM_CYSCREEN) - 2;
    os::SetCursorPos(Read().x, targetY);
    Read();
    os::GetSystemMetrics(os::SM_CXSCREEN);
    Read();
    os::GetSystemMetrics(os::SM_CYSCREEN);
}
void BareSaver() {   // 2 reads, 2 size queries, the request
    Read();
    Read();
    os::GetSystemMetrics(os::SM_CYSCREEN);
    os::GetSystemMetrics(os::SM_CYSCREEN);
    os::SendMessage(Form1->Handle(), os::WM_SYSCOMMAND, os::SC_SCREENSAVE, 0);
}

struct Effect {
    const char* name;
    void (TForm1::*handler)(TObject*);
    TTimer* TForm1::*timer;
    void (*hand)(int i);
    void (*bare)();
};

const Effect kEffects[] = {
    {"Inertia", &TForm1::timInertiaTimer, &TForm1::timInertia, Wiggle, BareInertia},
    {"Jump", &TForm1::timJumpTimer, &TForm1::timJump, ToCorner, BareJump},
    {"Saver", &TForm1::timSSaverTimer, &TForm1::timSSaver, InSaverCorner, BareSaver},
};

enum Arm { kHand, kHandler, kBare };

// ns per tick of one arm, over n ticks.
double Time(const Effect& e, Arm arm, int n) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        e.hand(i);
        if (arm == kHandler) (Form1->*e.handler)(Form1->*e.timer);
        if (arm == kBare) e.bare();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    InitRuntime();
    Application->Initialize();
    Application->CreateForm(Form1);
    W = os::GetSystemMetrics(os::SM_CXSCREEN);
    H = os::GetSystemMetrics(os::SM_CYSCREEN);
    constexpr int kRounds = 15, kTicks = 2000;
    std::printf("%-8s %10s %10s %10s %8s  (ns per tick, medians of %d rounds; goal: ratio at most 1.20)\n",
                "effect", "hand", "handler", "bare", "ratio", kRounds);
    for (const Effect& e : kEffects) {
        std::vector<double> hand, handler, bare, ratio;
        Time(e, kHandler, kTicks);   // warm-up
        for (int r = 0; r < kRounds; ++r) {
            const double h = Time(e, kHand, kTicks);
            const double t = Time(e, kHandler, kTicks);
            const double b = Time(e, kBare, kTicks);
            hand.push_back(h);
            handler.push_back(t - h);
            bare.push_back(b - h);
            ratio.push_back((t - h) / (b - h));
        }
        std::printf("%-8s %10.0f %10.0f %10.0f %8.3f\n", e.name, Median(hand), Median(handler), Median(bare),
                    Median(ratio));
    }
    std::fflush(stdout);
    DoneRuntime();
    Form1 = nullptr;
    return 0;
}
