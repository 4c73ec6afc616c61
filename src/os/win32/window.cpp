// Window classes, windows, messages and timers over user32.
#include "os/win32/winapi.h"

#include <map>
#include <mutex>
#include <utility>

namespace os {
namespace {

// Every class shares one system procedure; the os::WndProc lives in the
// class's extra bytes. Those can only be written through a window, so
// RegisterClass also notes the procedure by class atom and the first message
// of the first window copies it over.
std::mutex g_classMutex;
std::map<ATOM, WndProc> g_classProcs;

std::mutex g_timerMutex;
std::map<std::pair<HWND, UINT_PTR>, WndProc> g_timerProcs;

// The last message taken off the queue on this thread: dispatching it again
// hands the system the original record, time and point included.
thread_local MSG t_lastMsg{};

HINSTANCE InstanceOr(Handle instance) {
    return instance ? reinterpret_cast<HINSTANCE>(instance) : ::GetModuleHandleW(nullptr);
}

WndProc ProcOf(HWND hwnd) {
    if (auto cached = reinterpret_cast<WndProc>(::GetClassLongPtrW(hwnd, 0))) return cached;
    const ATOM atom = static_cast<ATOM>(::GetClassWord(hwnd, GCW_ATOM));
    WndProc proc = nullptr;
    {
        std::lock_guard lock(g_classMutex);
        auto it = g_classProcs.find(atom);
        if (it != g_classProcs.end()) proc = it->second;
    }
    if (proc) ::SetClassLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(proc));
    return proc;
}

LRESULT CALLBACK WindowThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    LRESULT result = 0;
    try {
        if (WndProc proc = ProcOf(hwnd))
            result = proc(win32::FromPtr(hwnd), msg, wParam, lParam);
        else
            result = ::DefWindowProcW(hwnd, msg, wParam, lParam);
    } catch (...) {
        win32::ReportCallbackException();
    }
    if (msg == WM_NCDESTROY) win32::ForgetTimersOf(hwnd);
    return result;
}

VOID CALLBACK TimerThunk(HWND hwnd, UINT, UINT_PTR id, DWORD tick) noexcept {
    try {
        WndProc proc = nullptr;
        {
            std::lock_guard lock(g_timerMutex);
            auto it = g_timerProcs.find({hwnd, id});
            if (it != g_timerProcs.end()) proc = it->second;
        }
        if (proc) proc(win32::FromPtr(hwnd), WM_TIMER, id, static_cast<LParam>(tick));
    } catch (...) {
        win32::ReportCallbackException();
    }
}

void CopyOut(const MSG& m, Msg& msg) {
    msg.hwnd = win32::FromPtr(m.hwnd);
    msg.message = m.message;
    msg.wParam = m.wParam;
    msg.lParam = m.lParam;
}

MSG CopyIn(const Msg& msg) {
    const MSG& last = t_lastMsg;
    if (win32::FromPtr(last.hwnd) == msg.hwnd && last.message == msg.message && last.wParam == msg.wParam &&
        last.lParam == msg.lParam)
        return last;
    MSG m{};
    m.hwnd = win32::ToHwnd(msg.hwnd);
    m.message = msg.message;
    m.wParam = msg.wParam;
    m.lParam = msg.lParam;
    return m;
}

}  // namespace

namespace win32 {
void ForgetTimersOf(HWND hwnd) noexcept {
    std::lock_guard lock(g_timerMutex);
    for (auto it = g_timerProcs.lower_bound({hwnd, 0}); it != g_timerProcs.end() && it->first.first == hwnd;)
        it = g_timerProcs.erase(it);
}
}  // namespace win32

bool RegisterClass(const WndClass& wc) {
    const std::wstring name = win32::Widen(wc.className);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.style = wc.style;
    cls.lpfnWndProc = WindowThunk;
    cls.cbClsExtra = sizeof(void*);
    cls.hInstance = InstanceOr(wc.instance);
    cls.hIcon = reinterpret_cast<HICON>(wc.icon);
    cls.hCursor = reinterpret_cast<HCURSOR>(wc.cursor);
    cls.hbrBackground = reinterpret_cast<HBRUSH>(wc.background);
    cls.lpszClassName = name.c_str();
    std::lock_guard lock(g_classMutex);
    const ATOM atom = ::RegisterClassExW(&cls);
    if (atom == 0) return false;
    g_classProcs[atom] = wc.proc;
    return true;
}

bool UnregisterClass(const std::string& className, Handle instance) {
    const std::wstring name = win32::Widen(className);
    const HINSTANCE hinst = InstanceOr(instance);
    std::lock_guard lock(g_classMutex);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    const ATOM atom = static_cast<ATOM>(::GetClassInfoExW(hinst, name.c_str(), &cls));
    if (!::UnregisterClassW(name.c_str(), hinst)) return false;
    g_classProcs.erase(atom);
    return true;
}

Handle CreateWindowEx(std::uint32_t exStyle, const std::string& className, const std::string& title,
                      std::uint32_t style, int x, int y, int width, int height, Handle parent, Handle menu,
                      Handle instance) {
    const std::wstring cls = win32::Widen(className);
    const std::wstring text = win32::Widen(title);
    HWND hwnd = ::CreateWindowExW(exStyle, cls.c_str(), text.c_str(), style, x, y, width, height,
                                  win32::ToHwnd(parent), reinterpret_cast<HMENU>(menu), InstanceOr(instance),
                                  nullptr);
    return win32::FromPtr(hwnd);
}

bool DestroyWindow(Handle hwnd) { return ::DestroyWindow(win32::ToHwnd(hwnd)) != FALSE; }

bool IsWindow(Handle hwnd) { return ::IsWindow(win32::ToHwnd(hwnd)) != FALSE; }

LResult DefWindowProc(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
    return ::DefWindowProcW(win32::ToHwnd(hwnd), msg, wParam, lParam);
}

LResult SendMessage(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
    return ::SendMessageW(win32::ToHwnd(hwnd), msg, wParam, lParam);
}

bool PostMessage(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
    return ::PostMessageW(win32::ToHwnd(hwnd), msg, wParam, lParam) != FALSE;
}

void PostQuitMessage(int exitCode) { ::PostQuitMessage(exitCode); }

int GetMessage(Msg& msg) {
    MSG m{};
    const BOOL r = ::GetMessageW(&m, nullptr, 0, 0);
    if (r == -1) return -1;
    t_lastMsg = m;
    CopyOut(m, msg);
    return r ? 1 : 0;
}

bool PeekMessage(Msg& msg) {
    MSG m{};
    if (!::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return false;
    t_lastMsg = m;
    CopyOut(m, msg);
    return true;
}

void TranslateMessage(const Msg& msg) {
    const MSG m = CopyIn(msg);
    ::TranslateMessage(&m);
}

LResult DispatchMessage(const Msg& msg) {
    const MSG m = CopyIn(msg);
    return ::DispatchMessageW(&m);
}

std::uint32_t RegisterWindowMessage(const std::string& name) { return ::RegisterWindowMessageA(name.c_str()); }

bool SetForegroundWindow(Handle hwnd) { return ::SetForegroundWindow(win32::ToHwnd(hwnd)) != FALSE; }

bool ShowWindow(Handle hwnd, int cmdShow) { return ::ShowWindow(win32::ToHwnd(hwnd), cmdShow) != FALSE; }

bool IsIconic(Handle hwnd) { return ::IsIconic(win32::ToHwnd(hwnd)) != FALSE; }

bool IsWindowVisible(Handle hwnd) { return ::IsWindowVisible(win32::ToHwnd(hwnd)) != FALSE; }

std::uintptr_t SetTimer(Handle hwnd, std::uintptr_t id, std::uint32_t ms, WndProc timerProc) {
    const HWND h = win32::ToHwnd(hwnd);
    std::lock_guard lock(g_timerMutex);
    const UINT_PTR result = ::SetTimer(h, id, ms, timerProc ? TimerThunk : nullptr);
    if (result == 0) return 0;
    // A window's timer keeps its id; a timer without a window gets one from
    // the system.
    const UINT_PTR key = h ? id : result;
    if (timerProc)
        g_timerProcs[{h, key}] = timerProc;
    else
        g_timerProcs.erase({h, key});
    return result;
}

bool KillTimer(Handle hwnd, std::uintptr_t id) {
    const HWND h = win32::ToHwnd(hwnd);
    std::lock_guard lock(g_timerMutex);
    g_timerProcs.erase({h, id});
    return ::KillTimer(h, id) != FALSE;
}

}  // namespace os
