// Cursor, screen, time, the module and its resources.
#include "os/win32/winapi.h"

namespace os {

bool GetCursorPos(Point& pt) {
    POINT p{};
    if (!::GetCursorPos(&p)) return false;
    pt.x = p.x;
    pt.y = p.y;
    return true;
}

bool SetCursorPos(int x, int y) { return ::SetCursorPos(x, y) != FALSE; }

int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

std::uint32_t GetTickCount() { return ::GetTickCount(); }

void Sleep(std::uint32_t ms) { ::Sleep(ms); }

std::uint32_t GetDoubleClickTime() { return ::GetDoubleClickTime(); }

Handle ModuleInstance() { return win32::FromPtr(::GetModuleHandleW(nullptr)); }

std::string ModuleFileName() {
    // Paths may be longer than MAX_PATH; grow until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return win32::Narrow(buffer);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

Handle LoadIcon(Handle instance, const std::string& name) {
    return win32::FromPtr(::LoadIconA(reinterpret_cast<HINSTANCE>(instance), name.c_str()));
}

Handle LoadCursor(Handle instance, int id) {
    return win32::FromPtr(::LoadCursorA(reinterpret_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(id)));
}

Handle CopyIcon(Handle icon) { return win32::FromPtr(::CopyIcon(reinterpret_cast<HICON>(icon))); }

bool DestroyIcon(Handle icon) { return ::DestroyIcon(reinterpret_cast<HICON>(icon)) != FALSE; }

std::string WindowsDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH) return {};
    std::wstring_view dir(buffer, n);
    while (dir.size() > 1 && (dir.back() == L'\\' || dir.back() == L'/')) dir.remove_suffix(1);
    return win32::Narrow(dir);
}

}  // namespace os
