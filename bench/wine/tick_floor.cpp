#include "tick_floor.h"

#include "win_sys.h"

#include <shellapi.h>

#include <chrono>

#include "../floor_ticks.h"

namespace tick_floor {
namespace {

HWND g_window = nullptr;
bool g_marks = false;
Calls g_calls = Calls::None;
constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK FloorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg != WM_TIMER) return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    WinSys sys{hwnd};
    switch (g_calls) {
    case Calls::None:
        break;
    case Calls::Inertia:
        floor_ticks::Inertia(sys);
        break;
    case Calls::Jump:
        floor_ticks::Jump(sys);
        break;
    case Calls::Saver:
        floor_ticks::Saver(sys);
        break;
    }
    return 0;
}

}  // namespace

bool Create() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FloorProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TickBenchFloor";
    if (!::RegisterClassW(&wc)) return false;
    g_window = ::CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance,
                                 nullptr);
    return g_window != nullptr;
}

void Destroy() {
    if (g_window) ::DestroyWindow(g_window);
    g_window = nullptr;
}

bool Run(Calls calls, unsigned periodMs, int ticks, void (*hand)(int i), std::vector<double>& dispatchNs) {
    g_calls = calls;
    if (!::SetTimer(g_window, kTimerId, periodMs, nullptr)) return false;
    bool ok = true;
    for (int i = 0; i < ticks;) {
        MSG msg;
        Mark("@begin");
        if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            ok = false;
            break;
        }
        const bool tick = msg.hwnd == g_window && msg.message == WM_TIMER && msg.wParam == kTimerId;
        const auto t0 = std::chrono::steady_clock::now();
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        Mark(tick ? "@tick" : "@other");
        if (!tick) continue;
        dispatchNs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        hand(++i);
    }
    ::KillTimer(g_window, kTimerId);
    return ok;
}

std::vector<PricedCall> CallsToPrice() {
    static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static RECT monitor{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    static POINT at = [] {
        POINT p{};
        ::GetCursorPos(&p);
        return p;
    }();
    return {
        {"ResetEvent (a manual-reset event, not set)", [] { ::ResetEvent(event); }},
        {"GetCursorPos", [] {
             POINT p;
             ::GetCursorPos(&p);
         }},
        {"GetSystemMetrics(SM_CXSCREEN)", [] { ::GetSystemMetrics(SM_CXSCREEN); }},
        // The layout read: the count always, the enumeration with several monitors.
        {"GetSystemMetrics(SM_CMONITORS)", [] { ::GetSystemMetrics(SM_CMONITORS); }},
        {"EnumDisplayMonitors (no device context)", [] {
             ::EnumDisplayMonitors(
                 nullptr, nullptr, [](HMONITOR, HDC, LPRECT, LPARAM) -> BOOL { return TRUE; }, 0);
         }},
        {"SetCursorPos to where it is", [] { ::SetCursorPos(at.x, at.y); }},
        {"GetClassLongPtrW (the thunk's look-up)", [] { ::GetClassLongPtrW(g_window, GCLP_HMODULE); }},
        {"GetLastError", [] { ::GetLastError(); }},
        // The reads that tell whether the effects stand aside.
        {"GetAsyncKeyState x5 (the five buttons)", [] {
             for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) ::GetAsyncKeyState(vk);
         }},
        {"GetCursorInfo", [] {
             CURSORINFO info{};
             info.cbSize = sizeof info;
             ::GetCursorInfo(&info);
         }},
        {"GetClipCursor", [] {
             RECT r;
             ::GetClipCursor(&r);
         }},
        {"GetForegroundWindow + GetWindowRect", [] {
             RECT r;
             ::GetWindowRect(::GetForegroundWindow(), &r);
         }},
        {"SHAppBarMessage(ABM_GETAUTOHIDEBAREX), one edge", [] {
             APPBARDATA data{};
             data.cbSize = sizeof data;
             data.uEdge = ABE_LEFT;
             data.rc = monitor;
             ::SHAppBarMessage(11, &data);  // ABM_GETAUTOHIDEBAREX, Windows 8's
         }},
    };
}

void EnableMarks() { g_marks = true; }

// A call the trace shows with its text, made nowhere else.
void Mark(const char* what) {
    if (g_marks) ::lstrlenA(what);
}

}  // namespace tick_floor
