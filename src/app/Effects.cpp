#include "app/Effects.h"

#include <algorithm>
#include <cstring>

#include "os/desktop.h"
#include "os/shell.h"

namespace Effects {

#ifdef POINTRIX_TEST_SEAMS
TPlanted Planted = TPlanted::None;
#endif

namespace {

struct Enumeration {
    TDesktop* desktop;
    os::Handle handles[kMaxMonitors];
    bool overflow;
};

bool AddMonitor(os::Handle monitor, const os::Rect& rect, void* data) noexcept {
    auto& e = *static_cast<Enumeration*>(data);
    const int i = e.desktop->Count();
    if (!e.desktop->Add(rect)) {
        e.overflow = true;
        return false;
    }
    e.handles[i] = monitor;
    return true;
}

// The layout now; with `countFirst`, each monitor is checked for a mirror
// only when more were enumerated than the system counts visible, otherwise
// every one is.
bool ReadLayout(TDesktop& desktop, bool countFirst) {
    desktop.Clear();
    // Enumerated even with one monitor: under Wine one enumeration costs
    // less than the two screen metrics it replaces (docs/PERFORMANCE.md).
    Enumeration e{&desktop, {}, false};
    if (!os::EnumDisplayMonitors(AddMonitor, &e) || e.overflow || desktop.Count() == 0) {
        desktop.Clear();
        return false;
    }
    // SM_CMONITORS counts the visible monitors only: more enumerated than
    // that, and a mirroring driver's pseudo-monitors are among them, which
    // are no part of the desktop.
    if (!countFirst || desktop.Count() > os::GetSystemMetrics(os::SM_CMONITORS)) {
        TDesktop all = desktop;
        desktop.Clear();
        for (int i = 0; i < all.Count(); ++i)
            if (!os::IsMirroringMonitor(e.handles[i])) desktop.Add(all.Monitor(i));
    }
    return desktop.Count() > 0;
}

bool Covers(const os::Rect& outer, const os::Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

}  // namespace

bool TDesktop::Add(const os::Rect& monitor) {
    if (FCount == kMaxMonitors) return false;
    FMonitors[FCount++] = {monitor.left, monitor.top, monitor.right, monitor.bottom};
    return true;
}

bool operator==(const TDesktop& a, const TDesktop& b) {
    return a.FCount == b.FCount && std::equal(a.FMonitors, a.FMonitors + a.FCount, b.FMonitors,
                                              [](const TDesktop::Box& x, const TDesktop::Box& y) {
                                                  return x.left == y.left && x.top == y.top && x.right == y.right &&
                                                         x.bottom == y.bottom;
                                              });
}

os::Rect TDesktop::Bounds() const {
    if (FCount == 0) return {};
    os::Rect box = Monitor(0);
    for (int i = 1; i < FCount; ++i) {
        const Box& m = FMonitors[i];
        box = {std::min(box.left, m.left), std::min(box.top, m.top), std::max(box.right, m.right),
               std::max(box.bottom, m.bottom)};
    }
    return box;
}

bool ReadDesktop(TDesktop& desktop) { return ReadLayout(desktop, true); }

// ---- standing aside ---------------------------------------------------------------

bool ButtonHeld() {
    // The physical buttons, so a swapped pair needs no care.
    static constexpr int kButtons[] = {os::VK_LBUTTON, os::VK_RBUTTON, os::VK_MBUTTON, os::VK_XBUTTON1,
                                       os::VK_XBUTTON2};
    const int count = Planted == TPlanted::OnlyLeftButton ? 1 : 5;
    for (int i = 0; i < count; ++i)
        // The high bit alone: the low one tells of a press long over.
        if (os::GetAsyncKeyState(kButtons[i]) & 0x8000) return true;
    return false;
}

bool CursorHidden() {
    std::uint32_t flags = 0;
    if (!os::GetCursorInfo(flags) && Planted != TPlanted::FailedReadInState) return false;
    return (flags & os::CURSOR_SHOWING) == 0;
}

bool CursorConfined(const TDesktop& desktop) {
    if (desktop.Count() == 0) return false;
    os::Rect clip;
    if (!os::GetClipCursor(clip) && Planted != TPlanted::FailedReadInState) return false;
    // The whole desktop, not the primary: a program that keeps the cursor
    // off a second monitor confines it.
    const int primary = desktop.MonitorAt({0, 0});
    const os::Rect whole =
        Planted == TPlanted::ClipAgainstPrimary && primary >= 0 ? desktop.Monitor(primary) : desktop.Bounds();
    return !Covers(clip, whole);
}

bool FullscreenInFront(const TDesktop& desktop, os::Point at) {
    const int monitor = desktop.MonitorAt(at);
    if (monitor < 0) return false;
    const os::Handle front = os::GetForegroundWindow();
    if (!front) return false;
    os::Rect rect;
    if (!os::GetWindowRect(front, rect) || !Covers(rect, desktop.Monitor(monitor))) return false;
    // The desktop and the shell's wallpaper windows cover every monitor and
    // take the foreground when the user clicks on the wallpaper.
    if (front == os::GetDesktopWindow() || front == os::GetShellWindow()) return false;
    char name[16];
    if (os::GetClassName(front, name, sizeof name) == 0) return false;
    if (std::strcmp(name, "WorkerW") == 0 || std::strcmp(name, "Progman") == 0) return false;
    // A maximized window's frame hangs past its monitor on every side where
    // no taskbar stands in the way, so with an auto-hide taskbar it covers
    // the monitor too. A fullscreen program has no caption.
    if (os::IsZoomed(front)) {
        const auto style = static_cast<std::uint32_t>(os::GetWindowLong(front, os::GWL_STYLE));
        if (style == 0 || (style & os::WS_CAPTION) == os::WS_CAPTION) return false;
    }
    return true;
}

bool StandsAside(const TDesktop* desktop, os::Point at) {
    if (ButtonHeld() || CursorHidden()) return true;
    TDesktop read;
    if (!desktop) {
        if (!ReadLayout(read, false)) return false;
        desktop = &read;
    }
    return CursorConfined(*desktop) || FullscreenInFront(*desktop, at);
}

bool AutoHideBar(const os::Rect& monitor, std::uint32_t edge) { return os::GetAutoHideBarEx(edge, monitor) != 0; }

std::int32_t Damp(std::int32_t velocity) {
    // In 64 bits, so that no velocity can overflow on the way.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(velocity) * 90 / 100);
}

}  // namespace Effects
