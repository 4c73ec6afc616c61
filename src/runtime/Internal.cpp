#include "runtime/Internal.h"

#include <algorithm>
#include <vector>

#include "runtime/Classes.h"

namespace {

std::vector<std::string> g_classes;
rt::ApplicationLink g_application;

}  // namespace

namespace rt {

void EnsureClass(const std::string& name, os::WndProc proc) {
    if (std::find(g_classes.begin(), g_classes.end(), name) != g_classes.end()) return;
    os::WndClass wc;
    wc.proc = proc;
    wc.instance = os::ModuleInstance();
    wc.className = name;
    if (!os::RegisterClass(wc)) RaiseLastOSError();
    g_classes.push_back(name);
}

void UnregisterClasses() {
    for (const std::string& name : g_classes) os::UnregisterClass(name, os::ModuleInstance());
    g_classes.clear();
}

os::Handle CreateHiddenWindow(const std::string& className, const std::string& title) {
    const os::Handle hwnd = os::CreateWindowEx(os::WS_EX_TOOLWINDOW, className, title, os::WS_POPUP, 0, 0, 0, 0, 0, 0,
                                               os::ModuleInstance());
    if (!hwnd) RaiseLastOSError();
    return hwnd;
}

void LinkApplication(const ApplicationLink& link) { g_application = link; }

os::Handle ApplicationWindow() { return g_application.window; }

void ReportException(TObject* sender) noexcept {
    try {
        // Boxes belong to the main thread; a worker's stray error stays silent.
        if (g_application.report && IsMainThread()) g_application.report(sender);
    } catch (...) {
        // The report itself failed; there is nowhere left to report to.
    }
}

}  // namespace rt
