// The private-profile functions through the Unicode API, so that a path
// outside the system code page still works.
#include <optional>
#include <vector>

#include "os/win32/winapi.h"

namespace os {

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file) {
    const std::wstring s = win32::Widen(section), k = win32::Widen(key), d = win32::Widen(def),
                       f = win32::Widen(file);
    // The result is cut to the buffer without a sign of it but its length:
    // grow until it fits with room to spare.
    std::vector<wchar_t> buf(256);
    for (;;) {
        const DWORD n = GetPrivateProfileStringW(s.c_str(), k.c_str(), d.c_str(), buf.data(),
                                                static_cast<DWORD>(buf.size()), f.c_str());
        if (n + 1 < buf.size() || buf.size() >= (1u << 20)) return win32::Narrow(std::wstring_view(buf.data(), n));
        buf.resize(buf.size() * 4);
    }
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file) {
    const auto wide = [](const char* p) { return p ? std::optional<std::wstring>(win32::Widen(p)) : std::nullopt; };
    const std::optional<std::wstring> s = wide(section), k = wide(key), v = wide(value);
    const std::wstring f = win32::Widen(file);
    return WritePrivateProfileStringW(s ? s->c_str() : nullptr, k ? k->c_str() : nullptr,
                                      v ? v->c_str() : nullptr, f.c_str()) != 0;
}

}  // namespace os
