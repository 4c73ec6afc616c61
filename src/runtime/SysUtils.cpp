#include "runtime/SysUtils.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "os/os.h"

std::string SysErrorMessage(std::uint32_t code) { return os::SystemErrorText(code); }

void RaiseLastOSError() { RaiseLastOSError(os::GetLastError()); }

void RaiseLastOSError(std::uint32_t code) {
    throw EOSError(code, Format("システムエラー。コード：%d.\r\n%s", static_cast<int>(code),
                                SysErrorMessage(code).c_str()));
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}
