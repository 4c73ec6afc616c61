// The buttons, the cursor's state, the foreground window and the shell's
// auto-hide bars. Each is imported directly: a test probe under Wine
// redirects these imports to show states Wine cannot.
#include "os/win32/winapi.h"

namespace os {

std::int16_t GetAsyncKeyState(int vk) { return ::GetAsyncKeyState(vk); }

bool GetCursorInfo(std::uint32_t& flags) {
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!::GetCursorInfo(&info)) return false;
    flags = info.flags;
    return true;
}

bool GetClipCursor(Rect& rect) {
    RECT r{};
    if (!::GetClipCursor(&r)) return false;
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

Handle GetForegroundWindow() { return win32::FromPtr(::GetForegroundWindow()); }

bool GetWindowRect(Handle hwnd, Rect& rect) {
    RECT r{};
    if (!::GetWindowRect(win32::ToHwnd(hwnd), &r)) return false;
    rect = {r.left, r.top, r.right, r.bottom};
    return true;
}

Handle GetDesktopWindow() { return win32::FromPtr(::GetDesktopWindow()); }

Handle GetShellWindow() { return win32::FromPtr(::GetShellWindow()); }

bool IsZoomed(Handle hwnd) { return ::IsZoomed(win32::ToHwnd(hwnd)) != FALSE; }

int GetClassName(Handle hwnd, char* name, int size) {
    if (size <= 0) return 0;
    wchar_t wide[256];
    const int n = ::GetClassNameW(win32::ToHwnd(hwnd), wide, 256);
    int i = 0;
    for (; i < n && i < size - 1; ++i) name[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
    name[i] = '\0';
    return i;
}

Handle GetAutoHideBarEx(std::uint32_t edge, const Rect& monitor) {
    // Windows 8 brought the message; an older shell answers 0.
    constexpr UINT kGetAutoHideBarEx = 11;
    APPBARDATA data{};
    data.cbSize = sizeof data;
    data.uEdge = edge;
    data.rc = RECT{monitor.left, monitor.top, monitor.right, monitor.bottom};
    return static_cast<Handle>(::SHAppBarMessage(kGetAutoHideBarEx, &data));
}

}  // namespace os
