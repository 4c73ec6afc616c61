// Window classes, windows, messages and timers over user32.
#include "os/win32/winapi.h"

#include <mutex>
#include <vector>

namespace os {
namespace {

// Procedures by a key of two words, for the few classes and timers the
// program has: a list searched from the front, which for a handful of
// entries is as quick as a tree and takes far less code (the tree's
// library part alone was 2.7 KB of the i686 exe).
class ProcTable {
public:
    WndProc Find(UINT_PTR a, UINT_PTR b) const {
        for (const Entry& e : FEntries)
            if (e.a == a && e.b == b) return e.proc;
        return nullptr;
    }
    void Set(UINT_PTR a, UINT_PTR b, WndProc proc) {
        for (Entry& e : FEntries)
            if (e.a == a && e.b == b) {
                e.proc = proc;
                return;
            }
        FEntries.push_back({a, b, proc});
    }
    // Every entry whose first word is a, and with it b unless any is true.
    void Erase(UINT_PTR a, UINT_PTR b, bool any = false) noexcept {
        for (std::size_t i = FEntries.size(); i-- > 0;)
            if (FEntries[i].a == a && (any || FEntries[i].b == b)) {
                FEntries[i] = FEntries.back();
                FEntries.pop_back();
            }
    }

private:
    struct Entry {
        UINT_PTR a, b;
        WndProc proc;
    };
    std::vector<Entry> FEntries;
};

// Every class shares one system procedure; the os::WndProc lives in the
// class's extra bytes. Those can only be written through a window, so
// RegisterClass also notes the procedure by class atom and the first message
// of the first window copies it over.
std::mutex g_classMutex;
ProcTable g_classProcs;   // by atom

std::mutex g_timerMutex;
ProcTable g_timerProcs;   // by window and timer id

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
        proc = g_classProcs.Find(atom, 0);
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
            proc = g_timerProcs.Find(reinterpret_cast<UINT_PTR>(hwnd), id);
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
    g_timerProcs.Erase(reinterpret_cast<UINT_PTR>(hwnd), 0, true);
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
    g_classProcs.Set(atom, 0, wc.proc);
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
    g_classProcs.Erase(atom, 0);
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
        g_timerProcs.Set(reinterpret_cast<UINT_PTR>(h), key, timerProc);
    else
        g_timerProcs.Erase(reinterpret_cast<UINT_PTR>(h), key);
    return result;
}

bool KillTimer(Handle hwnd, std::uintptr_t id) {
    const HWND h = win32::ToHwnd(hwnd);
    std::lock_guard lock(g_timerMutex);
    g_timerProcs.Erase(reinterpret_cast<UINT_PTR>(h), id);
    return ::KillTimer(h, id) != FALSE;
}

}  // namespace os
