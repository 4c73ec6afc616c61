// The private-profile (INI file) functions. Paths are UTF-8 Windows paths;
// a bare name without a folder lies in the Windows directory, as the system
// has it.
#pragma once

#include <cstdint>
#include <string>

namespace os {

constexpr std::uint32_t ERROR_FILE_NOT_FOUND_ = 2;
constexpr std::uint32_t ERROR_PATH_NOT_FOUND_ = 3;
constexpr std::uint32_t ERROR_INVALID_PARAMETER_ = 87;

// The value of key in section (names compared without regard to case), with
// blanks around it and one pair of matching quotes removed; def when the
// file, the section or the key is missing or has no value. A missing key and
// an empty value both come back as text, so a caller that must tell them
// apart passes a default that cannot be a value.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file);

// Sets key in section to value: replaced where it stands, appended to its
// section, or in a new section at the end of the file (created if missing).
// A null value removes the key, a null key the whole section; all three null
// flushes the system's cached copy of the file. False on failure, with
// GetLastError set.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file);

}  // namespace os
