// Control surface of the simulated shell, for tests: the notification area,
// the shell library's version sources and the taskbar's windows. sim::Reset
// puts all of it back to the defaults below.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/shell.h"

namespace sim {

// ---- notification area -----------------------------------------------------
// Every Shell_NotifyIcon call, in order, with the record as passed.
struct NotifyCall {
    std::uint32_t action = 0;
    os::NotifyIconData data{};
    bool succeeded = false;
    std::uint32_t error = 0;      // last error left by a failure
};
std::vector<NotifyCall> NotifyCalls();
void ClearNotifyCalls();

// The icons in the notification area, keyed by (hWnd, uID), in order of adding.
std::vector<os::NotifyIconData> TrayIcons();
bool HasTrayIcon(os::Handle hwnd, std::uint32_t uID);

// The next `count` notify-icon calls fail with `error` (os::ERROR_TIMEOUT_ for
// a shell that did not answer in time; 0 for a failure the shell leaves
// unexplained, with the last error as the call found it; count < 0: every call). With
// `appliedAnyway` the shell still carries the calls out (a time-out after the
// shell took the icon). Calls queue up: a second rule applies once the calls
// of the first are used up.
void FailNotifyIcon(std::uint32_t error, int count, bool appliedAnyway = false);

// The taskbar is re-created: every icon is lost, then "TaskbarCreated" is
// broadcast (delivered with the next sim::Run).
void RestartTaskbar();
// The display's DPI changed (to `dpi`, see sim::SetDpi; 0 leaves it as it
// is): "TaskbarCreated" is broadcast while every icon stays where it is.
void ChangeDpi(int dpi = 0);

// ---- the shell library -----------------------------------------------------
enum class DllGetVersionExport { Succeeds, Fails, Missing };
struct ShellLibrary {
    bool loadable = true;
    DllGetVersionExport dllGetVersion = DllGetVersionExport::Succeeds;
    std::uint32_t major = 6, minor = 0;             // what DllGetVersion reports
    bool versionResource = true;
    bool translation = true;                        // "\\VarFileInfo\\Translation"
    std::uint16_t language = 0x0409, codePage = 0x04B0;
    std::optional<std::string> fileVersion = "6.0.2900.6242";
};
// Defaults as Wine's: DllGetVersion reports 6.0.
void SetShellLibrary(const ShellLibrary& library);
// "C:\\Windows\\system32" by default; the library lives there as shell32.dll.
void SetSystemDirectory(const std::string& windowsPath);

struct LibraryLoad {
    std::string path;
    std::uint32_t errorMode = 0;
    bool loaded = false;
};
std::vector<LibraryLoad> LibraryLoads();
int LoadedLibraries();           // loaded and not yet freed
int DllGetVersionCalls();
int VersionResourceReads();      // GetFileVersionInfo calls

// ---- the taskbar's process -------------------------------------------------
// A top-level window of another process (the taskbar's, by default), after
// every window that exists. Every message it receives is recorded.
os::Handle AddForeignWindow(const std::string& className, std::uint32_t style,
                            std::uint32_t processId = 0x4D2);
struct ReceivedMessage {
    os::Handle hwnd = 0;
    std::uint32_t msg = 0;
    os::WParam wParam = 0;
    os::LParam lParam = 0;
};
std::vector<ReceivedMessage> ForeignMessages();     // in order of arrival
// A window of the taskbar's process stops answering: a send with a time-out
// fails with ERROR_TIMEOUT_ (recorded in TimedOutSends); a plain send, which
// on the real system would never return, is recorded in BlockedSends.
void SetWindowHung(os::Handle hwnd, bool hung);
std::vector<ReceivedMessage> TimedOutSends();
std::vector<ReceivedMessage> BlockedSends();
void ClearForeignMessages();
constexpr std::uint32_t kProgramProcessId = 0x1000;
// GetSysColor's answers: defaults 0xE1FFFF (COLOR_INFOBK) and 0 (COLOR_INFOTEXT).
void SetSysColor(int index, std::uint32_t rgb);

// ---- elevation ---------------------------------------------------------------
// Whether the system offers the message filter (it does by default).
void SetMessageFilterAvailable(bool available);

}  // namespace sim
