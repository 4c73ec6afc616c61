// Last error, system error texts and the handler for escaping exceptions.
#include "os/win32/winapi.h"

#include <atomic>

namespace os {

namespace {
std::atomic<CallbackExceptionHandler> g_exceptionHandler{nullptr};
}

std::uint32_t GetLastError() { return ::GetLastError(); }

void SetLastError(std::uint32_t code) { ::SetLastError(code); }

std::string SystemErrorText(std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (n == 0 || buffer == nullptr) return {};
    std::wstring_view text(buffer, n);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'\t'))
        text.remove_suffix(1);
    std::string out = win32::Narrow(text);
    ::LocalFree(buffer);
    return out;
}

void SetCallbackExceptionHandler(CallbackExceptionHandler handler) { g_exceptionHandler.store(handler); }

namespace win32 {

void ReportCallbackException() noexcept {
    // Called from inside a catch block; the handler may rethrow to inspect
    // the exception, and whatever it lets out stops here.
    if (CallbackExceptionHandler handler = g_exceptionHandler.load()) {
        try {
            handler();
        } catch (...) {
        }
    }
}

}  // namespace win32
}  // namespace os
