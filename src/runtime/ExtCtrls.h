// The timer component.
#pragma once

#include <cstdint>

#include "runtime/Classes.h"

// Created enabled with an interval of 1000 ms. Ticks run only while Enabled,
// with a non-zero Interval and an OnTimer handler; they arrive through
// whatever message loop runs, modal loops included. A timer the system
// cannot start raises EOutOfResources("タイマーを取得できません").
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    const char* ClassName() const override { return "TTimer"; }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Resting: Enabled, yet the system timer is not armed, until SetResting
    // (false) or Enabled set again arms it. For a timer whose ticks find
    // nothing to do until something else (a message) says otherwise: the
    // user's choice stays as it was. A timer that cannot be armed stays
    // resting and raises the error.
    bool Resting() const { return FResting; }
    void SetResting(bool value);
    std::uint32_t Interval() const { return FInterval; }
    void SetInterval(std::uint32_t value);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent handler);
    // The tick itself; exceptions go to the application's default report.
    void Timer();

    // The procedure of the runtime's hidden timer window.
    static os::LResult WndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam);

private:
    void UpdateTimer();

    bool FEnabled = true;
    bool FResting = false;
    std::uint32_t FInterval = 1000;
    TNotifyEvent FOnTimer;
    os::Handle FWindow = 0;
    bool FRunning = false;
};
