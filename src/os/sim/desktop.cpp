// The simulated buttons, cursor flags, foreground window, window rectangles
// and the shell's auto-hide bars.
#include <algorithm>
#include <cstring>

#include "os/desktop.h"
#include "os/sim/machine.h"

using namespace sim::detail;

namespace {

// Answers the program's questions about buttons, cursor, windows and auto-hide bars from the
// simulated machine, which the functions in sim set up. The reads in os first pass through
// TakeRead, which counts the call and says whether a test wants it to fail. TakeRead locks and
// unlocks the machine by itself, so it has to come before the reader takes the same non-recursive
// lock. The desktop window is a fixed handle without a window record, so lookups treat it
// separately.
constexpr os::Handle kDesktopWindow = 0x00010004;

// Call with the lock held; the pointer is good only while the window's entry stays in the map.
const WindowRec* FindWindow(os::Handle hwnd) {
    auto it = M().windows.find(hwnd);
    return it == M().windows.end() ? nullptr : &it->second;
}

// The mouse buttons' key codes; 3 is left out because on Windows it is the cancel key.
bool ValidButton(int vk) { return vk == 1 || vk == 2 || (vk >= 4 && vk <= 6); }

// Shared area, 0 when the rectangles are apart or merely touch. Spans of 0 to 100 and 60 to 160
// across, 0 to 100 and 50 to 150 down, give 40 * 50 = 2000.
std::int64_t Overlap(const os::Rect& a, const os::Rect& b) {
    const std::int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

namespace sim::internal {

// Failing calls are counted too.
bool TakeRead(int read) {
    detail::Lock lk(Mu());
    ++M().readCalls[std::size_t(read)];
    return M().failRead[std::size_t(read)];
}

}  // namespace sim::internal

namespace os {

// The top bit says the button is down, the lowest that it was pressed since the last read. A
// button held down reads 0x8001 and then 0x8000; one pressed and released between reads gives 1
// once.
std::int16_t GetAsyncKeyState(int vk) {
    if (sim::internal::TakeRead(int(sim::Read::AsyncKeyState))) return 0;
    if (!ValidButton(vk)) return 0;
    Lock lk(Mu());
    Machine& m = M();
    const std::uint32_t bit = 1u << vk;
    const bool down = (m.buttonsDown & bit) != 0;
    const bool pressed = (m.buttonsPressed & bit) != 0;
    // A read made to fail returns before this, so the press is still there for the next one.
    m.buttonsPressed &= ~bit;
    return static_cast<std::int16_t>((down ? 0x8000 : 0) | (pressed ? 1 : 0));
}

bool GetCursorInfo(std::uint32_t& flags) {
    if (sim::internal::TakeRead(int(sim::Read::CursorInfo))) {
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    Lock lk(Mu());
    flags = M().cursorFlags;
    return true;
}

Handle GetForegroundWindow() {
    if (sim::internal::TakeRead(int(sim::Read::ForegroundWindow))) return 0;
    Lock lk(Mu());
    return M().foreground;
}

bool GetWindowRect(Handle hwnd, Rect& rect) {
    const bool fail = sim::internal::TakeRead(int(sim::Read::WindowRect));
    Lock lk(Mu());
    const WindowRec* w = FindWindow(hwnd);
    if (fail || (!w && hwnd != kDesktopWindow)) {
        lk.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
        return false;
    }
    // The desktop takes the first monitor's rectangle, or an empty one when there are no monitors.
    rect = w ? w->rect : (M().monitors.empty() ? Rect{} : M().monitors.front().rect);
    return true;
}

Handle GetDesktopWindow() {
    // Counted, but the failure answer is ignored: this call always gives the handle.
    sim::internal::TakeRead(int(sim::Read::DesktopWindow));
    return kDesktopWindow;
}

Handle GetShellWindow() {
    if (sim::internal::TakeRead(int(sim::Read::ShellWindow))) return 0;
    Lock lk(Mu());
    // Checked at each read, so a shell window that has since gone gives 0.
    return FindWindow(M().shellWindow) ? M().shellWindow : 0;
}

bool IsZoomed(Handle hwnd) {
    // The system has no failure to report here: a window that is gone is
    // simply not maximized.
    sim::internal::TakeRead(int(sim::Read::Zoomed));
    Lock lk(Mu());
    const WindowRec* w = FindWindow(hwnd);
    return w && w->zoomed;
}

int GetClassName(Handle hwnd, char* name, int size) {
    const bool fail = sim::internal::TakeRead(int(sim::Read::ClassName));
    Lock lk(Mu());
    const WindowRec* w = FindWindow(hwnd);
    if (fail || size <= 0 || (!w && hwnd != kDesktopWindow)) {
        lk.unlock();
        SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
        return 0;
    }
    const char* cls = w ? w->className.c_str() : "#32769";
    // Cut to leave room for the ending zero: "#32769", the desktop's class, with size 4 gives
    // "#32" and returns 3.
    const int n = std::min(static_cast<int>(std::strlen(cls)), size - 1);
    std::memcpy(name, cls, static_cast<std::size_t>(n));
    name[n] = '\0';
    return n;
}

// Picks the monitor that overlaps the given rectangle most, then looks for its bar on that edge.
// On a tie the earlier monitor wins; mirrors count as no overlap.
Handle GetAutoHideBarEx(std::uint32_t edge, const Rect& monitor) {
    if (sim::internal::TakeRead(int(sim::Read::AutoHideBar))) return 0;
    Lock lk(Mu());
    const Machine& m = M();
    int best = -1;
    std::int64_t bestOverlap = 0;
    for (std::size_t i = 0; i < m.monitors.size(); ++i) {
        const std::int64_t o = m.monitors[i].mirror ? 0 : Overlap(m.monitors[i].rect, monitor);
        if (o > bestOverlap) {
            best = static_cast<int>(i);
            bestOverlap = o;
        }
    }
    for (const AutoHideBarRec& b : m.autoHideBars)
        if (b.monitor == best && b.edge == edge) return b.bar;
    return 0;
}

}  // namespace os

namespace sim {

void PressButton(int vk) {
    if (!ValidButton(vk)) return;
    Lock lk(Mu());
    M().buttonsDown |= 1u << vk;
    M().buttonsPressed |= 1u << vk;
}

// The pressed mark stays, so a click shorter than the reading interval is still noticed.
void ReleaseButton(int vk) {
    if (!ValidButton(vk)) return;
    Lock lk(Mu());
    M().buttonsDown &= ~(1u << vk);
}

void SetCursorFlags(std::uint32_t flags) {
    Lock lk(Mu());
    M().cursorFlags = flags;
}

// An unknown handle leaves the foreground as it was; 0 means no foreground window.
void ActivateWindow(os::Handle hwnd) {
    Lock lk(Mu());
    if (hwnd == 0 || hwnd == kDesktopWindow || FindWindow(hwnd)) M().foreground = hwnd;
}

void SetWindowRect(os::Handle hwnd, const os::Rect& rect, bool zoomed) {
    Lock lk(Mu());
    auto it = M().windows.find(hwnd);
    if (it == M().windows.end()) return;
    it->second.rect = rect;
    it->second.zoomed = zoomed;
}

os::Handle DesktopWindow() { return kDesktopWindow; }

// Stored unchecked, since GetShellWindow looks for the window when asked.
void SetShellWindow(os::Handle hwnd) {
    Lock lk(Mu());
    M().shellWindow = hwnd;
}

void SetAutoHideBar(int monitor, std::uint32_t edge, os::Handle bar) {
    Lock lk(Mu());
    auto& bars = M().autoHideBars;
    // The old entry goes first, so a monitor's edge has at most one bar; a bar of 0 just removes
    // it.
    std::erase_if(bars, [&](const AutoHideBarRec& b) { return b.monitor == monitor && b.edge == edge; });
    if (bar) bars.push_back({monitor, edge, bar});
}

// Stays in force until called with false or until Reset.
void FailRead(Read read, bool fail) {
    Lock lk(Mu());
    M().failRead[std::size_t(read)] = fail;
}

std::uint64_t ReadCalls(Read read) {
    Lock lk(Mu());
    return M().readCalls[std::size_t(read)];
}

}  // namespace sim
