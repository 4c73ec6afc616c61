#include "app/Effects.h"

#include <algorithm>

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

bool ReadDesktop(TDesktop& desktop) {
    desktop.Clear();
    // Enumerated even with one monitor: under Wine one enumeration costs
    // less than the two screen metrics it replaces (docs/PERFORMANCE.md).
    // The handles are left unset: only those of listed monitors are read.
    Enumeration e;
    e.desktop = &desktop;
    e.overflow = false;
    if (!os::EnumDisplayMonitors(AddMonitor, &e) || e.overflow || desktop.Count() == 0) {
        desktop.Clear();
        return false;
    }
    // SM_CMONITORS counts the visible monitors only: more enumerated than
    // that, and a mirroring driver's pseudo-monitors are among them, which
    // are no part of the desktop.
    const int visible = os::GetSystemMetrics(os::SM_CMONITORS);
    if (desktop.Count() > visible) {
        TDesktop all = desktop;
        desktop.Clear();
        for (int i = 0; i < all.Count(); ++i)
            if (!os::IsMirroringMonitor(e.handles[i])) desktop.Add(all.Monitor(i));
    }
    return desktop.Count() > 0;
}

std::int32_t Damp(std::int32_t velocity) {
    // In 64 bits, so that no velocity can overflow on the way.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(velocity) * 90 / 100);
}

}  // namespace Effects
