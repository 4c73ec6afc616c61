// Linked into the exe only (not a library member, so these win over the
// library's). libstdc++'s own versions pull in its symbol demangler and its
// copy-on-write strings; on i686 an object's single unwind table keeps all
// of its functions, so that was over 100 KB. These throw the same way with
// the same texts: the program catches std::exception and looks at what().
#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

class LibraryError : public std::exception {
public:
    LibraryError() noexcept = default;
    explicit LibraryError(const char* text) noexcept { Append(text, std::strlen(text)); }
    const char* what() const noexcept override { return FText; }

    void Append(const char* s, std::size_t n) noexcept {
        n = std::min(n, sizeof FText - 1 - FLength);
        std::memcpy(FText + FLength, s, n);
        FLength += n;
        FText[FLength] = '\0';
    }

private:
    char FText[256] = {};
    std::size_t FLength = 0;
};

}  // namespace

namespace __gnu_cxx {
// A GUI exe has no console to print the exception's name to.
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {

void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char* text) { throw LibraryError(text); }
void __throw_logic_error(const char* text) { throw LibraryError(text); }
void __throw_system_error(int code) { throw LibraryError(std::strerror(code)); }

// The library's messages use only %zu, %s and %%.
void __throw_out_of_range_fmt(const char* fmt, ...) {
    LibraryError error;
    va_list args;
    va_start(args, fmt);
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            const char* s = va_arg(args, const char*);
            error.Append(s, std::strlen(s));
            ++p;
        } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
            char digits[24];
            char* d = digits + sizeof digits;
            std::size_t v = va_arg(args, std::size_t);
            do *--d = char('0' + v % 10); while (v /= 10);
            error.Append(d, std::size_t(digits + sizeof digits - d));
            p += 2;
        } else {
            error.Append(p, 1);
            if (p[0] == '%' && p[1] == '%') ++p;
        }
    }
    va_end(args);
    throw error;
}

}  // namespace std
