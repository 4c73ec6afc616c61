// Worker threads, events, waits, and the named mutex: the kernel's objects.
#include "os/win32/winapi.h"

#include <process.h>

#include <memory>

namespace os {
namespace {

struct ThreadStart {
    ThreadEntry entry;
    void* arg;
};

unsigned __stdcall ThreadThunk(void* p) noexcept {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(p));
    try {
        start->entry(start->arg);
    } catch (...) {
        win32::ReportCallbackException();
    }
    return 0;
}

}  // namespace

Handle CreateThread(ThreadEntry entry, void* arg) {
    auto start = std::make_unique<ThreadStart>(ThreadStart{entry, arg});
    const uintptr_t h = ::_beginthreadex(nullptr, 0, ThreadThunk, start.get(), 0, nullptr);
    if (h == 0) return 0;
    start.release();   // the thread owns it now
    return static_cast<Handle>(h);
}

std::uint32_t GetCurrentThreadId() { return ::GetCurrentThreadId(); }

Handle CreateEvent(bool manualReset, bool initialState) {
    return win32::FromPtr(::CreateEventW(nullptr, manualReset, initialState, nullptr));
}

bool SetEvent(Handle event) { return ::SetEvent(win32::ToHandle(event)) != FALSE; }

bool ResetEvent(Handle event) { return ::ResetEvent(win32::ToHandle(event)) != FALSE; }

std::uint32_t WaitForMultipleObjects(const Handle* handles, std::uint32_t count, std::uint32_t ms) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    HANDLE native[MAXIMUM_WAIT_OBJECTS];
    for (std::uint32_t i = 0; i < count; ++i) native[i] = win32::ToHandle(handles[i]);
    return ::WaitForMultipleObjects(count, native, FALSE, ms);
}

bool CloseHandle(Handle h) { return ::CloseHandle(win32::ToHandle(h)) != FALSE; }

Handle CreateMutex(const std::string& name) {
    // The caller tells a new mutex from an existing one by the last error,
    // so it must not be left over from an earlier call.
    ::SetLastError(ERROR_SUCCESS);
    return win32::FromPtr(::CreateMutexW(nullptr, FALSE, win32::Widen(name).c_str()));
}

}  // namespace os
