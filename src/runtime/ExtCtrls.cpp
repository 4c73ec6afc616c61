#include "runtime/ExtCtrls.h"

#include <algorithm>
#include <vector>

#include "runtime/Forms.h"
#include "runtime/Internal.h"

namespace {

const char* const kTimerClass = "TPUtilWindow";
os::Handle g_timerWindow = 0;
// The live timers; a tick's id is the timer's address, checked against this
// list so that a late message never reaches a freed timer.
std::vector<TTimer*> g_timers;

}  // namespace

namespace rt {

void CreateTimerWindow() {
    EnsureClass(kTimerClass, &WindowProc<&TTimer::WndProc>);
    g_timerWindow = CreateHiddenWindow(kTimerClass, "");
}

void DestroyTimerWindow() {
    if (g_timerWindow) os::DestroyWindow(g_timerWindow);
    g_timerWindow = 0;
}

os::Handle TimerWindow() { return g_timerWindow; }

}  // namespace rt

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), FWindow(rt::TimerWindow()) {
    g_timers.push_back(this);
}

TTimer::~TTimer() {
    if (FRunning) os::KillTimer(FWindow, reinterpret_cast<std::uintptr_t>(this));
    g_timers.erase(std::find(g_timers.begin(), g_timers.end(), this));
}

void TTimer::SetEnabled(bool value) {
    // An enabled timer that could not start tries again.
    if (value == FEnabled && !(value && !FRunning)) return;
    FEnabled = value;
    FResting = false;
    UpdateTimer();
}

void TTimer::SetResting(bool value) {
    if (value == FResting || !FEnabled) return;
    FResting = value;
    try {
        UpdateTimer();
    } catch (...) {
        FResting = true;
        throw;
    }
}

void TTimer::SetInterval(std::uint32_t value) {
    if (value == FInterval) return;
    FInterval = value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    FOnTimer = std::move(handler);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    const auto id = reinterpret_cast<std::uintptr_t>(this);
    if (FRunning) {
        os::KillTimer(FWindow, id);
        FRunning = false;
    }
    if (!FEnabled || FResting || FInterval == 0 || !FOnTimer) return;
    if (!FWindow || os::SetTimer(FWindow, id, FInterval, nullptr) == 0)
        throw EOutOfResources("タイマーを取得できません");
    FRunning = true;
}

void TTimer::Timer() {
    try {
        if (FEnabled) CallEvent(FOnTimer, this);
    } catch (...) {
        rt::ReportException(this);
    }
}

os::LResult TTimer::WndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (msg == os::WM_TIMER) {
        auto* timer = reinterpret_cast<TTimer*>(wParam);
        if (std::find(g_timers.begin(), g_timers.end(), timer) != g_timers.end() && timer->FRunning) timer->Timer();
        return 0;
    }
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
}
