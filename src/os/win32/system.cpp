// Cursor, screen, time, the module and its resources.
#include "os/win32/winapi.h"

namespace {

// Wraps Win32 calls for the cursor, metrics, time, icons and paths in the os:: types. Handles are
// cast on the way in and turned back with win32::FromPtr, and wide paths leave as UTF-8 through
// win32::Narrow. Failure comes back as false, zero or an empty string. Only SmallIconSize keeps
// state: two entry points found once through Lookup, which gives null when the module or function
// is absent, so that the caller can fall back.
template <class Fn>
Fn Lookup(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace

namespace os {

bool GetCursorPos(Point& pt) {
    POINT p{};
    // On failure pt keeps its old values.
    if (!::GetCursorPos(&p)) return false;
    pt.x = p.x;
    pt.y = p.y;
    return true;
}

bool SetCursorPos(int x, int y) { return ::SetCursorPos(x, y) != FALSE; }

int GetSystemMetrics(int index) { return ::GetSystemMetrics(index); }

bool RegisterRawInputDevices(const RawInputDevice* devices, std::uint32_t count) {
    RAWINPUTDEVICE d[4];
    // The native records go into a fixed array of four, so a count of 5 is refused before anything
    // is written, with the last error set as a failing system call would set it.
    if (count == 0 || count > 4) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        d[i] = RAWINPUTDEVICE{devices[i].usagePage, devices[i].usage, devices[i].flags,
                              reinterpret_cast<HWND>(devices[i].target)};
    return ::RegisterRawInputDevices(d, count, sizeof(RAWINPUTDEVICE)) != FALSE;
}

// Wraps to zero after about 49.7 days; unsigned subtraction of two readings still gives the right
// interval across the wrap.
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
        // A truncated name returns the full buffer size, so only a smaller n proves that the whole
        // path fitted.
        if (n < buffer.size()) {
            buffer.resize(n);
            return win32::Narrow(buffer);
        }
        // Doubling from 260 reaches 33280, which is tried once before giving up.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

Handle LoadIcon(Handle instance, const std::string& name) {
    return win32::FromPtr(::LoadIconA(reinterpret_cast<HINSTANCE>(instance), name.c_str()));
}

// The caller owns this icon and frees it with DestroyIcon, unlike the shared one from LoadIcon.
Handle LoadIconSized(Handle instance, const std::string& name, int cx, int cy) {
    // Not LR_SHARED: a shared icon keeps the size of its first load.
    return win32::FromPtr(
        ::LoadImageA(reinterpret_cast<HINSTANCE>(instance), name.c_str(), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
}

Handle LoadCursor(Handle instance, int id) {
    return win32::FromPtr(::LoadCursorA(reinterpret_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(id)));
}

Handle CopyIcon(Handle icon) { return win32::FromPtr(::CopyIcon(reinterpret_cast<HICON>(icon))); }

bool DestroyIcon(Handle icon) { return ::DestroyIcon(reinterpret_cast<HICON>(icon)) != FALSE; }

int SmallIconSize() {
    // The exe is per-monitor aware, so the plain metric is the system DPI's,
    // fixed at sign-in, while the taskbar's monitor may have another DPI now.
    // Both calls are looked up: Windows 8.1 and 10 1607 brought them.
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
    // Looked up on the first call only; the library is never freed, so the pointer stays valid.
    static const auto getDpiForMonitor = Lookup<GetDpiForMonitorFn>(
        ::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor");
    static const auto getSystemMetricsForDpi =
        Lookup<GetSystemMetricsForDpiFn>(::GetModuleHandleA("user32.dll"), "GetSystemMetricsForDpi");

    const int systemSize = ::GetSystemMetrics(SM_CXSMICON);
    // Before 8.1 every monitor has the system DPI.
    if (!getDpiForMonitor) return systemSize;
    constexpr int kEffectiveDpi = 0;   // MDT_EFFECTIVE_DPI
    UINT dpi = 0, dpiY = 0;
    HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (getDpiForMonitor(primary, kEffectiveDpi, &dpi, &dpiY) != S_OK || dpi == 0) return systemSize;
    if (getSystemMetricsForDpi) return getSystemMetricsForDpi(SM_CXSMICON, dpi);

    HDC screen = ::GetDC(nullptr);
    const int systemDpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    // Scales by the ratio of the two DPIs: 16 pixels at a system DPI of 96 become 24 on a monitor
    // at 144.
    return systemDpi > 0 ? ::MulDiv(systemSize, static_cast<int>(dpi), systemDpi) : systemSize;
}

std::string WindowsDirectory() {
    wchar_t buffer[MAX_PATH + 1];
    const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    // When the buffer is too small, n is the size needed, not a length, and the buffer must not be
    // read.
    if (n == 0 || n > MAX_PATH) return {};
    // The view drops trailing separators without copying, but keeps at least one character.
    std::wstring_view dir(buffer, n);
    while (dir.size() > 1 && (dir.back() == L'\\' || dir.back() == L'/')) dir.remove_suffix(1);
    return win32::Narrow(dir);
}

}  // namespace os
