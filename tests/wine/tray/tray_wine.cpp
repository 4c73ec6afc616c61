// The notification-area icon on a real shell (Wine's desktop with a taskbar):
// add, modify, the "TaskbarCreated" broadcast after the icon was lost, the
// same broadcast with the icon still there (a DPI change), delete.
// A console program: prints one line per check and exits 0 when all passed.
#include <cstdio>
#include <string>

#include "os/os.h"
#include "os/shell.h"
#include "runtime/Forms.h"
#include "tray/TrShlApi.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++failures;
}

// Whether the shell holds the icon: a modify of it succeeds only then.
bool InTray(const TTaskTrayIcon& icon) {
    os::NotifyIconData probe = icon.IconData();
    probe.uFlags = 0;
    return os::Shell_NotifyIcon(os::NIM_MODIFY, probe);
}

// Runs the message loop until `done` holds or the time is up.
template <class Pred>
bool PumpUntil(Pred done, std::uint32_t timeoutMs) {
    const std::uint32_t start = os::GetTickCount();
    for (;;) {
        Application->ProcessMessages();
        if (done()) return true;
        if (os::GetTickCount() - start > timeoutMs) return false;
        os::Sleep(20);
    }
}

void Run() {
    // The desktop's taskbar comes up with the first window of the session.
    const os::Handle probeWindow = os::CreateWindowEx(0, "STATIC", "", 0, 0, 0, 0, 0, 0, 0, os::ModuleInstance());
    Check(PumpUntil([] { return os::FindWindowEx(0, 0, "Shell_TrayWnd", "") != 0; }, 10000), "taskbar present");

    auto icon = std::make_unique<TTaskTrayIcon>();
    std::printf("     shell version %08X, file version %08X, tooltip window %s\n", unsigned(icon->ShellVersion()),
                unsigned(GetShellFileVersion()), icon->ToolTipStyle()->ToolTipWindow() ? "found" : "none");
    Check(icon->ShellVersion() == 0x60000, "DllGetVersion of shell32 gives 6.0");
    Check(icon->IsShellV5(), "488-byte record");

    int broadcasts = 0;
    const std::uint32_t created = os::RegisterWindowMessage("TaskbarCreated");
    icon->OnMessage = [&](TWndMessage& m) {
        if (m.Msg == created) ++broadcasts;
        m.Result = os::DefWindowProc(icon->Handle(), m.Msg, m.WParam, m.LParam);
    };

    const os::Handle image = os::LoadIcon(os::ModuleInstance(), "MAINICON");
    Check(image != 0, "MAINICON loaded");
    // One monitor here, so the per-monitor size is the plain metric's.
    const int small = os::SmallIconSize();
    std::printf("     small icon %d px, code page %u\n", small, unsigned(os::SystemCodePage()));
    Check(small > 0 && small == os::GetSystemMetrics(os::SM_CXSMICON), "small-icon size of the taskbar's monitor");
    const os::Handle smallImage = os::LoadIconSized(os::ModuleInstance(), "MAINICON", small, small);
    Check(smallImage != 0 && os::DestroyIcon(smallImage), "MAINICON at the small size, the caller's to free");
    Check(os::LoadIconSized(os::ModuleInstance(), "NOSUCHICON", small, small) == 0, "no such icon resource");
    Check(os::FromSystemCodePage(os::ToSystemCodePage("Pointrix ~\\")) == "Pointrix ~\\",
          "ASCII through the system code page");
    icon->SetIconHandle(image);
    icon->SetTip("Pointrix tray test");
    bool added = false;
    try {
        added = icon->AddIcon();
    } catch (const std::exception& e) {
        std::printf("     AddIcon raised: %s\n", e.what());
    }
    Check(added && icon->Added(), "AddIcon");
    Check(InTray(*icon), "the shell holds the icon");

    icon->SetIconHandle(os::LoadIcon(0, "#32516"));     // IDI_INFORMATION
    icon->SetTip("Pointrix tray test, modified");
    Check(icon->ModifyIcon(), "ModifyIcon");
    Check(InTray(*icon), "the icon is still there after the modify");

    // A taskbar restart: the icon is gone, then the broadcast comes.
    os::NotifyIconData gone = icon->IconData();
    Check(os::Shell_NotifyIcon(os::NIM_DELETE, gone), "icon removed behind the object's back");
    Check(!InTray(*icon), "the shell no longer holds it");
    os::PostMessage(0xFFFF, created, 0, 0);     // HWND_BROADCAST
    Check(PumpUntil([&] { return broadcasts >= 1 && InTray(*icon); }, 5000), "added again after TaskbarCreated");
    Check(icon->Added(), "the object knows it is added");

    // The same broadcast with the icon still shown (a DPI change): it stays.
    os::PostMessage(0xFFFF, created, 0, 0);
    Check(PumpUntil([&] { return broadcasts >= 2; }, 5000), "second broadcast received");
    Check(icon->Added() && InTray(*icon), "icon kept through a broadcast while shown");

    Check(icon->DeleteIcon(), "DeleteIcon");
    Check(!InTray(*icon), "the shell no longer holds the icon");
    icon.reset();
    Check(TrayIconWinProcList == nullptr, "dispatch list gone with the last icon object");
    os::DestroyWindow(probeWindow);
}

}  // namespace

int main() {
    InitRuntime();
    try {
        Run();
    } catch (const std::exception& e) {
        Check(false, std::string("unexpected exception: ") + e.what());
    }
    DoneRuntime();
    std::printf("%s\n", failures ? "TRAY WINE TEST FAILED" : "TRAY WINE TEST PASSED");
    return failures ? 1 : 0;
}
