// Text in the simulated system's code page, converted with the host's iconv.
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "os/sim/machine.h"

using namespace sim::detail;

namespace {

std::uint32_t CodePage() {
    Lock lk(Mu());
    return M().codePage;
}

// glibc's CP932 maps a few characters one way to look-alikes, as the system
// does (U+00A5 to a backslash, U+301C to the 0x8160 of U+FF5E).
const char* IconvName(std::uint32_t cp) {
    switch (cp) {
    case 932: return "CP932";
    case 1252: return "CP1252";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

bool LeadByte(std::uint32_t cp, std::uint8_t b) {
    return cp == 932 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC));
}

// Stops at the first byte that cannot continue the character, so that a
// broken sequence costs only itself.
std::size_t Utf8Length(std::string_view s) {
    const auto b = static_cast<std::uint8_t>(s[0]);
    const std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    std::size_t n = 1;
    while (n < want && n < s.size() && (static_cast<std::uint8_t>(s[n]) & 0xC0) == 0x80) ++n;
    return n;
}

// One character at a time, so that a character iconv cannot map costs that
// character alone, as '?', and the rest still comes through.
template <class CharLength>
std::string Convert(const char* to, const char* from, std::string_view in, CharLength charLength) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in.size(), '?');
    std::string out;
    char buffer[16];
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = std::min(charLength(in.substr(i)), in.size() - i);
        char* src = const_cast<char*>(in.data() + i);
        std::size_t srcLeft = n;
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0) {
            out.push_back('?');
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            out.append(buffer, dst);
        }
        i += n;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

namespace os {

std::uint32_t SystemCodePage() { return CodePage(); }

std::string ToSystemCodePage(std::string_view utf8) {
    return Convert(IconvName(CodePage()), "UTF-8", utf8, Utf8Length);
}

std::string FromSystemCodePage(std::string_view bytes) {
    const std::uint32_t cp = CodePage();
    auto length = [cp](std::string_view s) -> std::size_t {
        if (cp == 65001) return Utf8Length(s);
        return LeadByte(cp, static_cast<std::uint8_t>(s[0])) ? 2 : 1;
    };
    return Convert("UTF-8", IconvName(cp), bytes, length);
}

bool IsDBCSLeadByte(std::uint8_t byte) { return LeadByte(CodePage(), byte); }

}  // namespace os

namespace sim {

void SetCodePage(std::uint32_t cp) {
    if (!IconvName(cp)) {
        std::fprintf(stderr, "simulator: code page %u is not simulated\n", unsigned(cp));
        std::abort();
    }
    Lock lk(Mu());
    M().codePage = cp;
}

}  // namespace sim
