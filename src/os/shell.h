// The shell operations Pointrix uses: the notify-icon call, the shell
// library's version sources, the taskbar's windows and the elevation
// message filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"

namespace os {

// ---- notification area -----------------------------------------------------
constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_MODIFY = 1;
constexpr std::uint32_t NIM_DELETE = 2;

constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;
constexpr std::uint32_t NIF_STATE = 8;
constexpr std::uint32_t NIF_INFO = 16;

constexpr std::uint32_t NIS_SHAREDICON = 2;

// The two sizes the shell understands: before shell 5.0 the record ends
// after a 64-byte tip.
constexpr std::uint32_t NOTIFYICONDATA_V1_SIZE = 88;
constexpr std::uint32_t NOTIFYICONDATA_V2_SIZE = 488;

// The ANSI notify-icon record in its 32-bit byte layout, whatever the
// build's pointer size: handles travel as 32 bits (window and icon handles
// are 32-bit values on 64-bit Windows too). Text is in the system code page.
// The real backend copies it field by field into the native record.
struct NotifyIconData {
    std::uint32_t cbSize;
    std::uint32_t hWnd;
    std::uint32_t uID;
    std::uint32_t uFlags;
    std::uint32_t uCallbackMessage;
    std::uint32_t hIcon;
    char szTip[128];
    std::uint32_t dwState;
    std::uint32_t dwStateMask;
    char szInfo[256];
    std::uint32_t uTimeout;
    char szInfoTitle[64];
    std::uint32_t dwInfoFlags;
};
static_assert(sizeof(NotifyIconData) == NOTIFYICONDATA_V2_SIZE);
static_assert(offsetof(NotifyIconData, szTip) + 64 == NOTIFYICONDATA_V1_SIZE);
static_assert(offsetof(NotifyIconData, dwInfoFlags) == 484);

// Nonzero-result semantics of the system: true on success; on failure the
// thread's last error tells a time-out (ERROR_TIMEOUT_) from anything else.
// The last error is cleared first, so that a failure the shell leaves
// unexplained reads as 0, never as an earlier call's error.
bool Shell_NotifyIcon(std::uint32_t action, const NotifyIconData& data);

// ---- the shell library's version -------------------------------------------
constexpr std::uint32_t SEM_NOOPENFILEERRORBOX = 0x8000;

// The system directory (GetSystemDirectory), no trailing backslash.
std::string SystemDirectory();

// Loads a library by path with the given error mode in force for the load
// (the mode before is put back); 0 on failure.
Handle SafeLoadLibrary(const std::string& path, std::uint32_t errorMode);
bool FreeLibrary(Handle library);

struct DllVersionInfo {
    std::uint32_t cbSize = 0;
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint32_t dwPlatformID = 0;
};
static_assert(sizeof(DllVersionInfo) == 20);

// Calls the library's export "DllGetVersion" with info. False when the
// library has no such export; otherwise true, with its status in `status`
// (negative: failure).
bool CallDllGetVersion(Handle library, DllVersionInfo& info, std::int32_t& status);

// The file version resource: size of the block (0: none), the block itself,
// and a query into it. A query's answer is the bytes the system points at
// (a text answer ends at its first zero byte).
std::uint32_t GetFileVersionInfoSize(const std::string& path);
bool GetFileVersionInfo(const std::string& path, std::vector<std::uint8_t>& block);
bool VerQueryValue(const std::vector<std::uint8_t>& block, const std::string& subBlock,
                   std::vector<std::uint8_t>& value);

// ---- the taskbar's windows ------------------------------------------------
constexpr int GWL_STYLE = -16;
constexpr std::uint32_t COLOR_INFOTEXT = 23;
constexpr std::uint32_t COLOR_INFOBK = 24;

constexpr std::uint32_t TTM_SETTIPBKCOLOR = WM_USER + 19;
constexpr std::uint32_t TTM_SETTIPTEXTCOLOR = WM_USER + 20;
constexpr std::uint32_t TTM_POP = WM_USER + 28;
constexpr std::uint32_t TTS_NOPREFIX = 2;

constexpr std::uint32_t SMTO_ABORTIFHUNG = 2;

// SendMessage that gives up: false when the window is hung or does not
// answer within ms (last error ERROR_TIMEOUT_), or is gone. For windows of
// other processes, which may hang and must not hang the program with them.
bool SendMessageTimeout(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam, std::uint32_t flags,
                        std::uint32_t ms, LResult* result);
// The window's class name; empty when there is no such window.
std::string GetClassName(Handle hwnd);

// The next top-level window after `after` (0: from the first) whose class is
// className; an empty title matches any title.
Handle FindWindowEx(Handle parent, Handle after, const std::string& className, const std::string& title);
// The thread owning the window (0 when it is none), and its process in pid.
std::uint32_t GetWindowThreadProcessId(Handle hwnd, std::uint32_t& pid);
std::int32_t GetWindowLong(Handle hwnd, int index);
std::uint32_t GetSysColor(int index);

// ---- elevation -------------------------------------------------------------
// Lets msg reach hwnd from less privileged processes (ChangeWindowMessageFilterEx).
// False where the system has no such filter; nothing is done then.
bool AllowMessageThroughFilter(Handle hwnd, std::uint32_t msg);

}  // namespace os
