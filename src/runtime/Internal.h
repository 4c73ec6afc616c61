// Shared between the runtime's own files; not for callers.
#pragma once

#include <string>

#include "os/os.h"

namespace rt {

// Registers a window class of the runtime once per runtime lifetime;
// DoneRuntime unregisters them all.
void EnsureClass(const std::string& name, os::WndProc proc);
void UnregisterClasses();
// A hidden tool window of one of the runtime's classes.
os::Handle CreateHiddenWindow(const std::string& className, const std::string& title);

// Reports the exception in flight through the application's default report;
// nothing when there is no application. Never throws.
void ReportException(class TObject* sender) noexcept;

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
