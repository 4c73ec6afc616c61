// The simulator's private-profile functions: real files under the host root,
// edited as text the way Windows does it. Lines other than the one written
// keep their bytes; reads follow the system's trimming and quoting rules.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "os/os.h"
#include "os/profile.h"
#include "os/sim/sim_internal.h"
#include "os/sim/sim_profile.h"

namespace {

namespace fs = std::filesystem;

std::mutex& Mu() {
    static std::mutex mu;
    return mu;
}

std::vector<std::string>& Flushes() {
    static std::vector<std::string> flushes;
    return flushes;
}

void ResetProfile() {
    std::lock_guard<std::mutex> g(Mu());
    Flushes().clear();
}

const bool registered = (sim::internal::RegisterResetHook(&ResetProfile), true);

// The system also counts Ctrl-Z as a blank here (a relic of DOS file ends).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1a; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// One line of the file: its text and its own line end, kept as they are.
struct Line {
    std::string text;
    std::string end;
    bool blank() const { return Trim(text).empty(); }
    std::optional<std::string_view> sectionName() const {
        std::string_view t = Trim(text);
        if (t.empty() || t.front() != '[') return std::nullopt;
        std::size_t close = t.rfind(']');
        if (close == std::string_view::npos) return std::nullopt;
        return Trim(t.substr(1, close - 1));
    }
    // A line without '=' is a name without a value (the system does not
    // know comments: ";x" is such a name too).
    std::string_view keyName() const {
        std::string_view t = text;
        return Trim(t.substr(0, t.find('=')));
    }
    std::optional<std::string_view> value() const {
        std::size_t eq = text.find('=');
        if (eq == std::string::npos) return std::nullopt;
        return Trim(std::string_view(text).substr(eq + 1));
    }
};

std::vector<Line> SplitLines(const std::string& data) {
    std::vector<Line> lines;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t nl = data.find_first_of("\r\n", i);
        Line line;
        if (nl == std::string::npos) {
            line.text = data.substr(i);
            i = data.size();
        } else {
            line.text = data.substr(i, nl - i);
            std::size_t endLen = (data[nl] == '\r' && nl + 1 < data.size() && data[nl + 1] == '\n') ? 2 : 1;
            line.end = data.substr(nl, endLen);
            i = nl + endLen;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// [first, last) of the section's lines after its header; first == npos when
// the section is missing. The first section of that name is the one used.
struct Span {
    std::size_t header = std::string::npos;
    std::size_t last = 0;
};

Span FindSection(const std::vector<Line>& lines, std::string_view name) {
    Span span;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto sec = lines[i].sectionName();
        if (!sec) continue;
        if (span.header != std::string::npos) {
            span.last = i;
            return span;
        }
        if (SameName(*sec, name)) span.header = i;
    }
    span.last = lines.size();
    return span;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const Span& span, std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.last; ++i)
        if (!lines[i].blank() && SameName(lines[i].keyName(), key)) return i;
    return std::nullopt;
}

// A bare name lies in the Windows directory, as the system resolves it;
// anything with a folder or a drive goes through the host mapping.
std::string FullPath(const std::string& file) {
    const bool hasFolder = file.find_first_of("\\/") != std::string::npos ||
                           (file.size() >= 2 && file[1] == ':');
    if (hasFolder) return file;
    return os::WindowsDirectory() + "\\" + file;
}

std::string StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The file's text, or nullopt (with the error) when there is no file to read.
std::optional<std::string> Load(const fs::path& host, std::uint32_t& error) {
    std::error_code ec;
    if (!fs::exists(host, ec)) {
        error = fs::exists(host.parent_path(), ec) ? os::ERROR_FILE_NOT_FOUND_ : os::ERROR_PATH_NOT_FOUND_;
        return std::nullopt;
    }
    if (fs::is_directory(host, ec)) {
        error = os::ERROR_ACCESS_DENIED_;
        return std::nullopt;
    }
    std::ifstream in(host, std::ios::binary);
    if (!in) {
        error = os::ERROR_ACCESS_DENIED_;
        return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool Fail(std::uint32_t error) {
    os::SetLastError(error);
    return false;
}

}  // namespace

namespace sim {

std::vector<std::string> ProfileFlushes() {
    std::lock_guard<std::mutex> g(Mu());
    return Flushes();
}

}  // namespace sim

namespace os {

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file) {
    const std::string full = FullPath(file);
    if (full.empty() || full.back() == '\\' || full.back() == '/') {
        SetLastError(ERROR_ACCESS_DENIED_);
        return def;
    }
    const fs::path host = sim::internal::HostPath(full);
    std::lock_guard<std::mutex> g(Mu());
    std::uint32_t error = 0;
    std::optional<std::string> data = Load(host, error);
    if (!data) {
        SetLastError(error);
        return def;
    }
    std::vector<Line> lines = SplitLines(*data);
    Span span = FindSection(lines, Trim(section));
    if (span.header == std::string::npos) return def;
    std::optional<std::size_t> at = FindKey(lines, span, Trim(key));
    if (!at) return def;
    std::optional<std::string_view> value = lines[*at].value();
    if (!value) return def;
    return StripQuotes(*value);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file) {
    if (!section) {
        if (key || value) return Fail(ERROR_INVALID_PARAMETER_);
        std::lock_guard<std::mutex> g(Mu());
        Flushes().push_back(file);   // nothing is cached here: every write is on disk already
        return true;
    }
    const std::string full = FullPath(file);
    // The host mapping drops a trailing separator; the system would open a folder.
    if (full.empty() || full.back() == '\\' || full.back() == '/') return Fail(ERROR_ACCESS_DENIED_);
    const fs::path host = sim::internal::HostPath(full);
    std::lock_guard<std::mutex> g(Mu());

    std::uint32_t error = 0;
    std::optional<std::string> data = Load(host, error);
    if (!data && error != ERROR_FILE_NOT_FOUND_) return Fail(error);
    std::vector<Line> lines = SplitLines(data.value_or(std::string()));

    const std::string_view sec = Trim(section);
    Span span = FindSection(lines, sec);
    const auto entry = [&](std::string_view name) {
        return Line{std::string(name) + "=" + std::string(Trim(value)), "\r\n"};
    };
    if (!key) {
        // Removes the section with everything up to the next one.
        if (span.header == std::string::npos) return true;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span.header),
                    lines.begin() + static_cast<std::ptrdiff_t>(span.last));
    } else if (span.header == std::string::npos) {
        if (!value) return true;
        if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
        lines.push_back(Line{"[" + std::string(sec) + "]", "\r\n"});
        lines.push_back(entry(Trim(key)));
    } else if (std::optional<std::size_t> at = FindKey(lines, span, Trim(key))) {
        if (!value) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*at));
        } else {
            // The name keeps its spelling in the file; the line its own end.
            Line replaced = entry(lines[*at].keyName());
            replaced.end = lines[*at].end;
            lines[*at] = std::move(replaced);
        }
    } else {
        if (!value) return true;
        // After the section's last non-blank line, so blank lines that part
        // it from the next section stay where they are.
        std::size_t after = span.header;
        for (std::size_t i = span.header + 1; i < span.last; ++i)
            if (!lines[i].blank()) after = i;
        if (lines[after].end.empty()) lines[after].end = "\r\n";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), entry(Trim(key)));
    }

    std::string out;
    for (const Line& line : lines) out += line.text + line.end;
    std::error_code ec;
    if (!fs::exists(host.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND_);
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    if (!f) return Fail(ERROR_ACCESS_DENIED_);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    f.close();
    if (!f) return Fail(ERROR_ACCESS_DENIED_);
    return true;
}

}  // namespace os
