#include "runtime/SysUtils.h"

#include <cstdarg>

#include "os/os.h"

std::string SysErrorMessage(std::uint32_t code) { return os::SystemErrorText(code); }

void RaiseLastOSError() { RaiseLastOSError(os::GetLastError()); }

void RaiseLastOSError(std::uint32_t code) {
    throw EOSError(code, Format("システムエラー。コード：%d.\r\n%s", static_cast<int>(code),
                                SysErrorMessage(code).c_str()));
}

// Only what the texts use (%s, %d, %u, %X, a width, %%): the C
// library's printf would bring its floating-point machinery into the exe.
std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        ++p;
        const char pad = *p == '0' ? '0' : ' ';
        std::size_t width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + std::size_t(*p++ - '0');
        if (!*p) break;
        char digits[16];
        char* d = digits + sizeof digits;
        std::uint32_t v = 0;
        bool negative = false;
        switch (*p) {
        case 's': out += va_arg(args, const char*); continue;
        case 'd': {
            const int i = va_arg(args, int);
            negative = i < 0;
            v = negative ? 0u - std::uint32_t(i) : std::uint32_t(i);
            break;
        }
        case 'u':
        case 'X': v = va_arg(args, unsigned); break;
        default: out += *p; continue;
        }
        const unsigned base = *p == 'X' ? 16 : 10;
        do *--d = "0123456789ABCDEF"[v % base]; while (v /= base);
        if (negative) *--d = '-';
        std::size_t n = std::size_t(digits + sizeof digits - d);
        if (pad == '0' && negative) out += *d++;
        for (; n < width; ++n) out += pad;
        out.append(d, digits + sizeof digits);
    }
    va_end(args);
    return out;
}
