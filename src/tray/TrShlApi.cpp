// TrShlApi: the dispatch list, the tray window procedure and the shell version.
#include "tray/TrShlApi.h"

#include <algorithm>

#include "runtime/Forms.h"

TTrayIconWinProcList* TrayIconWinProcList = nullptr;

// ---- the dispatch list -------------------------------------------------------

TTrayIconWinProcList::TTrayIconWinProcList() {
    RegisterWindowClass();
    try {
        FTaskbarCreatedMsg = os::RegisterWindowMessage("TaskbarCreated");
    } catch (...) {
        UnregisterWindowClass();
        throw;
    }
}

TTrayIconWinProcList::~TTrayIconWinProcList() { UnregisterWindowClass(); }

void TTrayIconWinProcList::RegisterWindowClass() {
    os::WndClass wc;
    wc.style = 0;
    wc.proc = &TrayWndProc;
    wc.instance = os::ModuleInstance();
    wc.icon = os::LoadIcon(wc.instance, "MAINICON");
    wc.cursor = os::LoadCursor(0, os::IDC_ARROW);
    wc.background = 5 + 1;     // COLOR_WINDOW + 1
    wc.className = TaskTrayClassName;
    os::RegisterClass(wc);
}

void TTrayIconWinProcList::UnregisterWindowClass() { os::UnregisterClass(TaskTrayClassName, os::ModuleInstance()); }

void TTrayIconWinProcList::AddTrayIcon(TTaskTrayIcon* icon) { FItems.push_back(icon); }

void TTrayIconWinProcList::RemoveTrayIcon(TTaskTrayIcon* icon) {
    auto it = std::find(FItems.begin(), FItems.end(), icon);
    if (it != FItems.end()) FItems.erase(it);
}

bool TTrayIconWinProcList::DispatchToIcon(os::Handle window, TWndMessage& message) {
    for (TTaskTrayIcon* icon : FItems) {
        if (icon->Handle() == window) {
            icon->WndProc(message);
            return true;
        }
    }
    return false;
}

void RegisterTrayIcon(TTaskTrayIcon* icon) {
    const bool made = !TrayIconWinProcList;
    if (made) TrayIconWinProcList = new TTrayIconWinProcList();
    try {
        TrayIconWinProcList->AddTrayIcon(icon);
    } catch (...) {
        if (made) {
            delete TrayIconWinProcList;
            TrayIconWinProcList = nullptr;
        }
        throw;
    }
}

void UnregisterTrayIcon(TTaskTrayIcon* icon) {
    if (!TrayIconWinProcList) return;
    TrayIconWinProcList->RemoveTrayIcon(icon);
    if (TrayIconWinProcList->Count() == 0) {
        delete TrayIconWinProcList;
        TrayIconWinProcList = nullptr;
    }
}

namespace {

// A tray window is one of the program's top-level windows: what ends the
// program reaches the application through WindowProc too. A re-add after
// "TaskbarCreated" can fail; WindowProc reports it.
os::LResult DispatchTrayMessage(os::Handle window, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (!TrayIconWinProcList) return os::DefWindowProc(window, msg, wParam, lParam);
    TWndMessage message{msg, wParam, lParam, 0};
    if (TrayIconWinProcList->DispatchToIcon(window, message)) return message.Result;
    return os::DefWindowProc(window, msg, wParam, lParam);
}

}  // namespace

os::LResult TrayWndProc(os::Handle window, std::uint32_t msg, os::WParam wParam, os::LParam lParam) noexcept {
    return WindowProc<&DispatchTrayMessage>(window, msg, wParam, lParam);
}

// ---- the shell version ---------------------------------------------------------

namespace {

std::string ShellLibraryPath() { return os::SystemDirectory() + "\\shell32.dll"; }

bool ReadDecimal(const std::string& s, std::uint32_t& value) {
    if (s.empty()) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return true;
}

std::uint32_t MakeVersion(std::uint32_t major, std::uint32_t minor) {
    return ((major % 65536) << 16) | (minor % 65536);
}

// One character for the major version, the two after the first separator
// for the minor one; "6.1.7601" and "10.0" therefore read as no version.
std::uint32_t ParseFileVersion(const std::string& s) {
    std::uint32_t major = 0, minor = 0;
    if (s.empty()) return 0;
    if (!ReadDecimal(s.substr(0, 1), major)) return 0;
    if (!ReadDecimal(s.size() > 2 ? s.substr(2, 2) : std::string(), minor)) return 0;
    return MakeVersion(major, minor);
}

}  // namespace

std::uint32_t GetShellFileVersion() {
    const std::string path = ShellLibraryPath();
    const auto size = static_cast<std::int32_t>(os::GetFileVersionInfoSize(path));
    if (size <= 0) return 0;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (!os::GetFileVersionInfo(path, block)) return 0;

    std::vector<std::uint8_t> answer;
    if (!os::VerQueryValue(block, R"(\\VarFileInfo\\Translation)", answer) || answer.size() < 4) return 0;
    const std::uint32_t translation = answer[0] | answer[1] << 8 | answer[2] << 16 | std::uint32_t(answer[3]) << 24;
    const std::string query = Format(R"(\\StringFileInfo\\%04X%04X\\FileVersion)", unsigned(translation & 0xFFFF),
                                     unsigned(translation >> 16));
    if (!os::VerQueryValue(block, query, answer)) return 0;
    std::string text(answer.begin(), std::find(answer.begin(), answer.end(), std::uint8_t(0)));
    return ParseFileVersion(text);
}

std::uint32_t GetShellVersion() {
    std::uint32_t version = GetShellFileVersion();
    // By full path: a bare name would search the program's folder first.
    const os::Handle library = os::SafeLoadLibrary(ShellLibraryPath(), os::SEM_NOOPENFILEERRORBOX);
    if (library < 32) return version;
    struct FreeOnExit {
        os::Handle h;
        ~FreeOnExit() { os::FreeLibrary(h); }
    } freeOnExit{library};
    os::DllVersionInfo info{};
    info.cbSize = sizeof info;
    std::int32_t status = 0;
    if (os::CallDllGetVersion(library, info, status) && status >= 0)
        version = MakeVersion(info.dwMajorVersion, info.dwMinorVersion);
    return version;
}
