// The one door to <windows.h> for the real backend.
//
// The os:: surface reuses the system's names, and <windows.h> turns many of
// them into macros (SendMessage -> SendMessageA). So the os headers are read
// first, while those names are still plain, and the clashing macros are
// removed afterwards. Code here calls the explicit A/W functions.
#pragma once

#include "os/os.h"
#if __has_include("os/shell.h")
#include "os/shell.h"
#endif
#if __has_include("os/profile.h")
#include "os/profile.h"
#endif
#if __has_include("os/desktop.h")
#include "os/desktop.h"
#endif

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <winver.h>

#include <string>
#include <string_view>

// user32
#undef RegisterClass
#undef UnregisterClass
#undef CreateWindow
#undef CreateWindowEx
#undef DefWindowProc
#undef SendMessage
#undef SendMessageTimeout
#undef GetClassName
#undef PostMessage
#undef GetMessage
#undef PeekMessage
#undef DispatchMessage
#undef RegisterWindowMessage
#undef MessageBox
#undef LoadIcon
#undef LoadCursor
#undef FindWindow
#undef FindWindowEx
#undef GetWindowLong
#undef SetWindowLong
#undef GetClassLong
#undef SetClassLong
#undef AppendMenu
#undef InsertMenuItem
// kernel32
#undef CreateEvent
#undef CreateMutex
#undef GetModuleFileName
#undef GetWindowsDirectory
#undef GetSystemDirectory
#undef LoadLibrary
#undef FormatMessage
#undef GetPrivateProfileString
#undef WritePrivateProfileString
#undef GetPrivateProfileInt
#undef GetPrivateProfileSection
#undef GetPrivateProfileSectionNames
#undef WritePrivateProfileSection
// shell32, version
#undef Shell_NotifyIcon
// Ours are the record's 32-bit sizes (os/shell.h); these name the native ones.
#undef NOTIFYICONDATA_V1_SIZE
#undef NOTIFYICONDATA_V2_SIZE
#undef NOTIFYICONDATA_V3_SIZE
#undef GetFileVersionInfoSize
#undef GetFileVersionInfo
#undef VerQueryValue

namespace os::win32 {

// UTF-8 <-> UTF-16 for everything a person reads and for paths.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

inline HWND ToHwnd(Handle h) { return reinterpret_cast<HWND>(h); }
inline HANDLE ToHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }
template <class T>
inline Handle FromPtr(T* p) { return reinterpret_cast<Handle>(p); }

// For the catch blocks at the system's frames: hands the exception in flight
// to the handler set by SetCallbackExceptionHandler, or drops it. Never throws.
void ReportCallbackException() noexcept;

// Forget the timer procedures of a window that is going away.
void ForgetTimersOf(HWND hwnd) noexcept;

}  // namespace os::win32
