// Shared between the runtime's own files; not for callers.
#pragma once

#include <cstdint>
#include <string>

#include "os/os.h"

class TObject;

namespace rt {

// Registers a window class of the runtime once per runtime lifetime;
// DoneRuntime unregisters them all.
void EnsureClass(const std::string& name, os::WndProc proc);
void UnregisterClasses();
// A hidden tool window of one of the runtime's classes.
os::Handle CreateHiddenWindow(const std::string& className, const std::string& title);

// What the runtime's windows need of the application, given by it while it
// lives, so that their files need not know it.
struct ApplicationLink {
    os::Handle window = 0;
    void (*report)(TObject* sender) = nullptr;      // the default error report
};
// An empty link when the application goes.
void LinkApplication(const ApplicationLink& link);
os::Handle ApplicationWindow();

// Reports the exception in flight through the application's default report;
// nothing when there is no application. Never throws.
void ReportException(TObject* sender) noexcept;

// The hidden windows behind timers and posted menu clicks.
void CreateTimerWindow();
void DestroyTimerWindow();
os::Handle TimerWindow();
void CreatePopupList();
void DestroyPopupList();

// The main thread, the Synchronize queue and the application window that a
// worker wakes.
void InitThreads();
void DoneThreads();
void SetWakeWindow(os::Handle hwnd);

}  // namespace rt
