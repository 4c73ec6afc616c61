// The monitors of the desktop.
#include <cwchar>

#include "os/win32/winapi.h"

namespace {

struct EnumContext {
    os::MonitorEnumProc proc;
    void* data;
};

// The system's frame lies under this call: nothing may unwind through it, and
// the program's procedure is noexcept.
BOOL CALLBACK EnumThunk(HMONITOR monitor, HDC, LPRECT rect, LPARAM lParam) noexcept {
    const auto& context = *reinterpret_cast<const EnumContext*>(lParam);
    const os::Rect r{rect->left, rect->top, rect->right, rect->bottom};
    return context.proc(os::win32::FromPtr(monitor), r, context.data) ? TRUE : FALSE;
}

}  // namespace

namespace os {

bool EnumDisplayMonitors(MonitorEnumProc proc, void* data) {
    EnumContext context{proc, data};
    return ::EnumDisplayMonitors(nullptr, nullptr, EnumThunk, reinterpret_cast<LPARAM>(&context)) != FALSE;
}

bool IsMirroringMonitor(Handle monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor), &info)) return false;
    // The monitor's device is the adapter whose name it carries; its state
    // says whether a mirroring driver stands behind it.
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    for (DWORD i = 0; ::EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        if (std::wcscmp(device.DeviceName, info.szDevice) == 0)
            return (device.StateFlags & DISPLAY_DEVICE_MIRRORING_DRIVER) != 0;
        device.cb = sizeof device;
    }
    return false;
}

}  // namespace os
