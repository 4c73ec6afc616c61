// The simulated shell: the notification area as a registry of icons, the
// shell library's version sources, the taskbar process's windows.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "os/shell.h"
#include "os/sim/sim.h"
#include "os/sim/sim_internal.h"
#include "os/sim/sim_shell.h"

namespace {

// Answers the shell, version, library-loading and window calls the program makes through os::,
// from one ShellState guarded by gLock. The os:: functions read and change that state and log many
// of the calls. The sim:: functions let a test arrange the state beforehand and take copies of the
// logs afterwards. The mutex is not recursive, so whatever can run a window procedure, such as
// SendMessage or CreateWindowEx, is called with it released. Helpers that take a ShellState expect
// the caller to hold the lock.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
// The HRESULT form of Win32 error 87: 0x8007 marks a Win32 code and 0x57 is 87.
constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);
constexpr os::Handle kFirstLibrary = 0x7C000000;

struct ShellState {
    std::vector<sim::NotifyCall> calls;
    std::vector<os::NotifyIconData> icons;     // in order of adding
    // Rules are used front first. A negative count never runs out, so it holds back the rules
    // behind it until a reset.
    struct FailRule {
        std::uint32_t error;
        int count;
        bool applied;
    };
    std::deque<FailRule> failures;

    sim::ShellLibrary library;
    std::string systemDirectory = "C:\\Windows\\system32";
    std::vector<sim::LibraryLoad> loads;
    // One entry per successful load, removed by FreeLibrary; a handle not listed here is refused.
    std::vector<os::Handle> liveLibraries;
    os::Handle nextLibrary = kFirstLibrary;
    int dllGetVersionCalls = 0;
    int versionReads = 0;

    std::map<os::Handle, std::uint32_t> foreignProcess;
    std::vector<sim::ReceivedMessage> foreignMessages;
    std::map<int, std::uint32_t> sysColors{{int(os::COLOR_INFOBK), 0xE1FFFFu}, {int(os::COLOR_INFOTEXT), 0u}};

    std::set<os::Handle> hung;
    // A send to a hung window lands in the first list when it came through SendMessageTimeout, and
    // in the second when it reached ForeignWndProc.
    std::vector<sim::ReceivedMessage> timedOutSends, blockedSends;
    bool dllSearchRestricted = false;
    // Wider than the 32-bit flags, so -1 for "never registered" cannot collide with any flags
    // value.
    std::int64_t restartFlags = -1;

    bool filterAvailable = true;
    std::vector<std::pair<os::Handle, std::uint32_t>> filterAllows;
};

std::mutex gLock;
ShellState gState;

void ResetShell() {
    std::lock_guard<std::mutex> lock(gLock);
    // A fresh object restores every default above, including nextLibrary, so handle values repeat
    // from one reset to the next.
    gState = ShellState{};
}

// The initializer runs for its side effect, during static initialization; gLock and gState stand
// above it and so exist already.
const bool gRegistered = (sim::internal::RegisterResetHook(&ResetShell), true);

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for negative values other than EOF, which
               // a plain char above 0x7F may be.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string ShellPath(const ShellState& s) { return s.systemDirectory + "\\shell32.dll"; }

// An icon's identity is the pair of window and uID. Returns end() when there is none.
auto FindIcon(std::vector<os::NotifyIconData>& icons, std::uint32_t hwnd, std::uint32_t uID) {
    return std::find_if(icons.begin(), icons.end(),
                        [&](const os::NotifyIconData& d) { return d.hWnd == hwnd && d.uID == uID; });
}

// What the shell keeps of a record: the fields uFlags names.
void ApplyModify(os::NotifyIconData& icon, const os::NotifyIconData& d) {
    if (d.uFlags & os::NIF_MESSAGE) icon.uCallbackMessage = d.uCallbackMessage;
    if (d.uFlags & os::NIF_ICON) icon.hIcon = d.hIcon;
    if (d.uFlags & os::NIF_TIP) std::memcpy(icon.szTip, d.szTip, sizeof icon.szTip);
    // Flags only accumulate: an icon added with NIF_ICON and modified with NIF_TIP then carries
    // both.
    icon.uFlags |= d.uFlags;
}

// Carries a call out; 0 on success, else the error.
std::uint32_t Apply(ShellState& s, std::uint32_t action, const os::NotifyIconData& d) {
    // Also limits the copy below to one of two known lengths.
    if (d.cbSize != os::NOTIFYICONDATA_V1_SIZE && d.cbSize != os::NOTIFYICONDATA_V2_SIZE) return kErrorInvalidParameter;
    // Zeroed first, so the fields past a short record's cbSize read as 0 and not as whatever the
    // caller had there.
    os::NotifyIconData rec{};
    std::memcpy(&rec, &d, d.cbSize);     // the shell reads cbSize bytes, no more
    auto it = FindIcon(s.icons, rec.hWnd, rec.uID);
    switch (action) {
    case os::NIM_ADD:
        // A second add of the same pair is refused, not treated as a modify.
        if (it != s.icons.end()) return os::E_FAIL_;
        // An add keeps the whole record, even fields uFlags does not name; only a modify picks by
        // flag.
        s.icons.push_back(rec);
        return 0;
    case os::NIM_MODIFY:
        if (it == s.icons.end()) return os::E_FAIL_;
        ApplyModify(*it, rec);
        return 0;
    case os::NIM_DELETE:
        if (it == s.icons.end()) return os::E_FAIL_;
        s.icons.erase(it);
        return 0;
    default:
        return kErrorInvalidParameter;
    }
}

// The version block: "SIMV", then entries of a zero-ended key, a 32-bit
// length and that many bytes.
std::vector<std::uint8_t> MakeVersionBlock(const sim::ShellLibrary& lib) {
    // Built anew from the library on each call, so the size and the contents agree as long as the
    // library is unchanged. With neither entry present the block is just these four bytes.
    std::vector<std::uint8_t> block{'S', 'I', 'M', 'V'};
    auto put = [&](const std::string& key, const std::vector<std::uint8_t>& value) {
        block.insert(block.end(), key.begin(), key.end());
        block.push_back(0);
        auto n = static_cast<std::uint32_t>(value.size());
        // Lowest byte first: a length of 12 is stored as 0C 00 00 00.
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        block.insert(block.end(), value.begin(), value.end());
    };
    if (lib.translation) {
        // Language in the low half, code page in the high half: 0x0409 with 1200 (0x04B0) gives
        // 0x04B00409, stored as 09 04 B0 04.
        std::uint32_t t = lib.language | (std::uint32_t(lib.codePage) << 16);
        put("\\VarFileInfo\\Translation", {std::uint8_t(t), std::uint8_t(t >> 8), std::uint8_t(t >> 16), std::uint8_t(t >> 24)});
    }
    if (lib.fileVersion) {
        char lc[9];
        // The same pair as text, language first: 0x0409 and 1200 give "040904B0", the name a
        // reader builds from the translation entry.
        std::snprintf(lc, sizeof lc, "%04X%04X", unsigned(lib.language), unsigned(lib.codePage));
        std::vector<std::uint8_t> text(lib.fileVersion->begin(), lib.fileVersion->end());
        // The ending zero belongs to the value and its length: "6.0" is stored with length 4.
        text.push_back(0);
        put(std::string("\\StringFileInfo\\") + lc + "\\FileVersion", text);
    }
    return block;
}

// The system reads runs of backslashes as one separator.
std::string NormalizeSubBlock(const std::string& s) {
    // Only repeats are dropped: a leading or trailing backslash stays, so the result must still
    // match a stored key in full.
    std::string out;
    for (char c : s)
        if (!(c == '\\' && !out.empty() && out.back() == '\\')) out.push_back(c);
    return out;
}

os::LResult ForeignWndProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    {
        std::lock_guard<std::mutex> lock(gLock);
        if (gState.hung.count(hwnd)) {
            // On the real system this send would never come back.
            gState.blockedSends.push_back({hwnd, msg, wParam, lParam});
            return 0;
        }
        // AddForeignWindow enters the window only after CreateWindowEx returns, so messages that
        // arrive during creation are not logged.
        if (gState.foreignProcess.count(hwnd)) gState.foreignMessages.push_back({hwnd, msg, wParam, lParam});
    }
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

// ---- os:: ------------------------------------------------------------------

namespace os {

bool Shell_NotifyIcon(std::uint32_t action, const NotifyIconData& data) {
    // Cleared first, so a failure injected with error 0 leaves the last error at 0 and not at an
    // older value.
    os::SetLastError(0);
    std::uint32_t error = 0;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto& s = gState;
        if (!s.failures.empty()) {
            auto& rule = s.failures.front();
            // The result is dropped on purpose: the icon changes while the caller is told of a
            // failure.
            if (rule.applied) Apply(s, action, data);
            error = rule.error;
            failed = true;
            // With count 2, the first call leaves 1 and the second reaches 0 and removes the rule;
            // the third call meets the next rule or works normally.
            if (rule.count > 0 && --rule.count == 0) s.failures.pop_front();
        } else {
            error = Apply(s, action, data);
            failed = error != 0;
        }
        // Failed calls are logged too, with the record as passed and not the trimmed copy Apply
        // works on.
        s.calls.push_back({action, data, !failed, error});
    }
    if (error != 0) os::SetLastError(error);
    return !failed;
}

// Windows of other processes: they may hang, and then only a send with a
// time-out comes back.
bool SendMessageTimeout(Handle hwnd, std::uint32_t msg, WParam wParam, LParam lParam, std::uint32_t,
                        std::uint32_t, LResult* result) {
    // Set before any check, so each failing path leaves 0 in the result.
    if (result) *result = 0;
    if (!os::IsWindow(hwnd)) {
        os::SetLastError(ERROR_INVALID_WINDOW_HANDLE_);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(gLock);
        // A hung window is answered at once: the time-out argument is not used and this function
        // does not move the clock.
        if (gState.hung.count(hwnd)) {
            gState.timedOutSends.push_back({hwnd, msg, wParam, lParam});
            os::SetLastError(ERROR_TIMEOUT_);
            return false;
        }
    }
    // The lock must be free here, because ForeignWndProc takes it and would otherwise deadlock on
    // the same thread.
    const LResult r = os::SendMessage(hwnd, msg, wParam, lParam);
    if (result) *result = r;
    return true;
}

bool RestrictDllSearchToSystem() {
    std::lock_guard<std::mutex> lock(gLock);
    gState.dllSearchRestricted = true;
    return true;
}

bool RegisterApplicationRestart(std::uint32_t flags) {
    std::lock_guard<std::mutex> lock(gLock);
    gState.restartFlags = flags;
    return true;
}

std::string SystemDirectory() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.systemDirectory;
}

Handle SafeLoadLibrary(const std::string& path, std::uint32_t errorMode) {
    Handle h = 0;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto& s = gState;
        // The full path is needed, in any letter case; a bare "shell32.dll" does not match.
        bool ok = s.library.loadable && SameText(path, ShellPath(s));
        if (ok) {
            h = s.nextLibrary;
            // Each load gets its own handle, 0x7C000000 and then 0x7C010000, and a freed one is
            // not handed out again before a reset.
            s.nextLibrary += 0x10000;
            s.liveLibraries.push_back(h);
        }
        s.loads.push_back({path, errorMode, ok});
    }
    if (!h) os::SetLastError(kErrorFileNotFound);
    return h;
}

bool FreeLibrary(Handle library) {
    std::lock_guard<std::mutex> lock(gLock);
    auto& live = gState.liveLibraries;
    auto it = std::find(live.begin(), live.end(), library);
    if (it == live.end()) return false;
    live.erase(it);
    return true;
}

// Two separate answers: the return value says whether the export could be called at all, status
// says how the call went.
bool CallDllGetVersion(Handle library, DllVersionInfo& info, std::int32_t& status) {
    std::lock_guard<std::mutex> lock(gLock);
    auto& s = gState;
    if (std::find(s.liveLibraries.begin(), s.liveLibraries.end(), library) == s.liveLibraries.end()) return false;
    if (s.library.dllGetVersion == sim::DllGetVersionExport::Missing) return false;
    ++s.dllGetVersionCalls;
    // The caller must set cbSize beforehand. On this path info is left as it was.
    if (s.library.dllGetVersion == sim::DllGetVersionExport::Fails || info.cbSize != sizeof(DllVersionInfo)) {
        status = kEInvalidArg;
        return true;
    }
    info.dwMajorVersion = s.library.major;
    info.dwMinorVersion = s.library.minor;
    info.dwBuildNumber = 2900;
    info.dwPlatformID = 2;
    status = 0;
    return true;
}

// Size 0 means failure, with the reason in the last error; a successful query leaves the last
// error alone.
std::uint32_t GetFileVersionInfoSize(const std::string& path) {
    std::uint32_t size = 0, error = 0;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto& s = gState;
        if (!SameText(path, ShellPath(s)))
            error = kErrorFileNotFound;
        else if (!s.library.versionResource)
            error = kErrorResourceTypeNotFound;
        else
            size = static_cast<std::uint32_t>(MakeVersionBlock(s.library).size());
    }
    if (error) os::SetLastError(error);
    return size;
}

bool GetFileVersionInfo(const std::string& path, std::vector<std::uint8_t>& block) {
    std::lock_guard<std::mutex> lock(gLock);
    auto& s = gState;
    // Counted before the checks, so refused reads count as well; size queries do not.
    ++s.versionReads;
    if (!SameText(path, ShellPath(s)) || !s.library.versionResource) return false;
    auto full = MakeVersionBlock(s.library);
    // A larger buffer is accepted and its bytes past the block stay untouched.
    if (block.size() < full.size()) return false;
    std::copy(full.begin(), full.end(), block.begin());
    return true;
}

bool VerQueryValue(const std::vector<std::uint8_t>& block, const std::string& subBlock,
                   std::vector<std::uint8_t>& value) {
    if (block.size() < 4 || std::memcmp(block.data(), "SIMV", 4) != 0) return false;
    const std::string want = NormalizeSubBlock(subBlock);
    std::size_t i = 4;
    // Each round starts at a key. For the translation entry the 24-character key runs from 4 to
    // 27, its zero is at 28, the length at 29 to 32, the value at 33 to 36, and the next key
    // starts at 37.
    while (i < block.size()) {
        auto end = std::find(block.begin() + i, block.end(), std::uint8_t(0));
        std::string key(block.begin() + i, end);
        // Without an ending zero this goes past the block's size, and the next check rejects it.
        i = static_cast<std::size_t>(end - block.begin()) + 1;
        if (i + 4 > block.size()) return false;
        // The top byte is widened to unsigned before the shift, since shifting it as an int could
        // run into the sign bit.
        std::uint32_t n = block[i] | block[i + 1] << 8 | block[i + 2] << 16 | std::uint32_t(block[i + 3]) << 24;
        i += 4;
        if (i + n > block.size()) return false;
        if (SameText(key, want)) {
            value.assign(block.begin() + i, block.begin() + i + n);
            return true;
        }
        i += n;
    }
    return false;
}

Handle FindWindowEx(Handle parent, Handle after, const std::string& className, const std::string& title) {
    if (parent != 0) return 0;      // only top-level windows are modelled
    // A copy in creation order. To list all matches, a caller passes each window found as the next
    // call's after.
    auto windows = sim::Windows();
    auto it = windows.begin();
    if (after != 0) {
        it = std::find_if(windows.begin(), windows.end(), [&](const sim::WindowInfo& w) { return w.hwnd == after; });
        // A window that has been destroyed cannot serve as the starting point, so the search ends
        // with nothing found.
        if (it == windows.end()) return 0;
        ++it;
    }
    for (; it != windows.end(); ++it)
        if (SameText(it->className, className) && (title.empty() || it->title == title)) return it->hwnd;
    return 0;
}

std::string GetClassName(Handle hwnd) {
    if (!os::IsWindow(hwnd)) {
        os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE_);
        return {};
    }
    return sim::Window(hwnd).className;
}

std::uint32_t GetWindowThreadProcessId(Handle hwnd, std::uint32_t& pid) {
    // Liveness is asked first because foreignProcess keeps its entry after the window is gone.
    if (os::IsWindow(hwnd)) {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gState.foreignProcess.find(hwnd);
        if (it != gState.foreignProcess.end()) {
            pid = it->second;
            // The thread id is simply the process id plus 4: process 1000 answers 1004.
            return it->second + 4;
        }
    }
    if (!os::IsWindow(hwnd)) {
        pid = 0;
        os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE_);
        return 0;
    }
    pid = sim::kProgramProcessId;
    return sim::kProgramProcessId + 4;
}

std::int32_t GetWindowLong(Handle hwnd, int index) {
    if (sim::internal::TakeRead(int(sim::Read::WindowLong))) {
        os::SetLastError(os::ERROR_INVALID_WINDOW_HANDLE_);
        return 0;
    }
    if (index != GWL_STYLE || !os::IsWindow(hwnd)) {
        // A dead window takes precedence over an unsupported index when both apply.
        os::SetLastError(os::IsWindow(hwnd) ? kErrorInvalidParameter : os::ERROR_INVALID_WINDOW_HANDLE_);
        return 0;
    }
    // A style with the top bit set, such as WS_POPUP, comes back negative; the bits are unchanged.
    return static_cast<std::int32_t>(sim::Window(hwnd).style);
}

std::uint32_t GetSysColor(int index) {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gState.sysColors.find(index);
    // An index without an entry reads as 0, the same as a colour that is set to 0.
    return it == gState.sysColors.end() ? 0 : it->second;
}

bool AllowMessageThroughFilter(Handle hwnd, std::uint32_t msg) {
    std::lock_guard<std::mutex> lock(gLock);
    // A refused request is not logged.
    if (!gState.filterAvailable) return false;
    gState.filterAllows.emplace_back(hwnd, msg);
    return true;
}

}  // namespace os

// ---- sim:: -----------------------------------------------------------------

namespace sim {

std::vector<NotifyCall> NotifyCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.calls;
}

void ClearNotifyCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    // Only the log goes; the icons and the waiting failure rules stay.
    gState.calls.clear();
}

std::vector<os::NotifyIconData> TrayIcons() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.icons;
}

bool HasTrayIcon(os::Handle hwnd, std::uint32_t uID) {
    std::lock_guard<std::mutex> lock(gLock);
    // Records hold the window as 32 bits, so the handle is cut to the same width before comparing.
    return FindIcon(gState.icons, static_cast<std::uint32_t>(hwnd), uID) != gState.icons.end();
}

void FailNotifyIcon(std::uint32_t error, int count, bool appliedAnyway) {
    std::lock_guard<std::mutex> lock(gLock);
    // Count 0 adds nothing and does not cancel rules already waiting.
    if (count != 0) gState.failures.push_back({error, count, appliedAnyway});
}

void RestartTaskbar() {
    {
        std::lock_guard<std::mutex> lock(gLock);
        // The icons go before the message is posted, so a program that adds its icon again in
        // answer is not refused as a duplicate.
        gState.icons.clear();
    }
    Broadcast(os::RegisterWindowMessage("TaskbarCreated"), 0, 0);
}

void ChangeDpi(int dpi) {
    if (dpi > 0) SetDpi(dpi);
    // Unlike RestartTaskbar, the icons stay, so a plain NIM_ADD in answer fails while the old icon
    // is still there. A dpi of 0 or less sends the message without changing the DPI.
    Broadcast(os::RegisterWindowMessage("TaskbarCreated"), 0, 0);
}

void SetShellLibrary(const ShellLibrary& library) {
    std::lock_guard<std::mutex> lock(gLock);
    // Handles already given out stay valid, and later version calls on them answer from the new
    // library.
    gState.library = library;
}

void SetSystemDirectory(const std::string& windowsPath) {
    std::lock_guard<std::mutex> lock(gLock);
    // Give it without a trailing backslash, since ShellPath adds one.
    gState.systemDirectory = windowsPath;
}

std::vector<LibraryLoad> LibraryLoads() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.loads;
}

int LoadedLibraries() {
    std::lock_guard<std::mutex> lock(gLock);
    return static_cast<int>(gState.liveLibraries.size());
}

int DllGetVersionCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.dllGetVersionCalls;
}

int VersionResourceReads() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.versionReads;
}

os::Handle AddForeignWindow(const std::string& className, std::uint32_t style, std::uint32_t processId) {
    // A class that is registered already keeps its own window procedure, and its windows' messages
    // then bypass the foreign log.
    if (!ClassRegistered(className)) {
        os::WndClass wc;
        wc.proc = &ForeignWndProc;
        wc.className = className;
        os::RegisterClass(wc);
    }
    // Made without the lock, as creation may call ForeignWndProc, which takes it.
    os::Handle hwnd = os::CreateWindowEx(0, className, "", style, 0, 0, 0, 0, 0, 0, 0);
    if (hwnd) {
        std::lock_guard<std::mutex> lock(gLock);
        gState.foreignProcess[hwnd] = processId;
    }
    return hwnd;
}

void SetWindowHung(os::Handle hwnd, bool hung) {
    std::lock_guard<std::mutex> lock(gLock);
    // The handle is not checked, and setting the same state twice changes nothing.
    if (hung)
        gState.hung.insert(hwnd);
    else
        gState.hung.erase(hwnd);
}

std::vector<ReceivedMessage> BlockedSends() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.blockedSends;
}

std::vector<ReceivedMessage> TimedOutSends() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.timedOutSends;
}

bool DllSearchRestricted() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.dllSearchRestricted;
}

std::int64_t RestartRegistration() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.restartFlags;
}

std::vector<ReceivedMessage> ForeignMessages() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.foreignMessages;
}

void ClearForeignMessages() {
    std::lock_guard<std::mutex> lock(gLock);
    gState.foreignMessages.clear();
}

void SetSysColor(int index, std::uint32_t rgb) {
    std::lock_guard<std::mutex> lock(gLock);
    // Only the table changes; no window is told.
    gState.sysColors[index] = rgb;
}

void SetMessageFilterAvailable(bool available) {
    std::lock_guard<std::mutex> lock(gLock);
    // Requests logged earlier remain listed.
    gState.filterAvailable = available;
}

std::vector<std::pair<os::Handle, std::uint32_t>> MessageFilterAllows() {
    std::lock_guard<std::mutex> lock(gLock);
    return gState.filterAllows;
}

}  // namespace sim
