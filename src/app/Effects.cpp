#include "app/Effects.h"

#include <algorithm>

namespace Effects {

namespace {

bool Holds(const TDesktop::Box& r, os::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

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

// The first and last pixel, along [from, to), of the line at `at` across
// [lo, hi): a row or a column of the desktop.
using Side = std::int32_t TDesktop::Box::*;
bool LineEnds(const TDesktop::Box* monitors, int count, std::int32_t at, Side lo, Side hi, Side from, Side to,
              std::int32_t& first, std::int32_t& last) {
    bool found = false;
    for (int i = 0; i < count; ++i) {
        const TDesktop::Box& m = monitors[i];
        if (at < m.*lo || at >= m.*hi || m.*from >= m.*to) continue;
        first = found ? std::min(first, m.*from) : m.*from;
        last = found ? std::max(last, m.*to - 1) : m.*to - 1;
        found = true;
    }
    return found;
}

}  // namespace

bool TDesktop::Add(const os::Rect& monitor) {
    if (FCount == kMaxMonitors) return false;
    FMonitors[FCount++] = {monitor.left, monitor.top, monitor.right, monitor.bottom};
    return true;
}

bool TDesktop::Contains(os::Point p) const {
    for (int i = 0; i < FCount; ++i)
        if (Holds(FMonitors[i], p)) return true;
    return false;
}

bool TDesktop::RowEnds(std::int32_t y, std::int32_t& left, std::int32_t& right) const {
    return LineEnds(FMonitors, FCount, y, &Box::top, &Box::bottom, &Box::left, &Box::right, left,
                    right);
}

bool TDesktop::ColumnEnds(std::int32_t x, std::int32_t& top, std::int32_t& bottom) const {
    return LineEnds(FMonitors, FCount, x, &Box::left, &Box::right, &Box::top, &Box::bottom, top,
                    bottom);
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
    // SM_CMONITORS counts the visible monitors only. The one monitor of most
    // desks is the primary screen at (0, 0): two metrics, as cheap as the
    // screen size always was, and nothing to enumerate.
    const int visible = os::GetSystemMetrics(os::SM_CMONITORS);
    if (visible <= 0) return false;
    if (visible == 1) {
        const int w = os::GetSystemMetrics(os::SM_CXSCREEN);
        const int h = os::GetSystemMetrics(os::SM_CYSCREEN);
        return w > 0 && h > 0 && desktop.Add({0, 0, w, h});
    }
    Enumeration e{&desktop, {}, false};
    if (!os::EnumDisplayMonitors(AddMonitor, &e) || e.overflow) {
        desktop.Clear();
        return false;
    }
    // More monitors than visible ones: a mirroring driver's pseudo-monitors
    // are among them, which are no part of the desktop.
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
