// The simulator's private-profile functions: real files under the host root,
// kept the way the real functions (as measured under Wine) keep them. The
// file is read into sections of named entries; a write that changes
// something writes the whole file out again in the canonical form: names and
// values trimmed, blank lines gone, CR LF ends. A write that changes nothing
// leaves the file as it is.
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

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view Trim(std::string_view s) {
    s = TrimLeft(s);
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

// A line without '=' is a name without a value: the system knows no
// comments, so ";x" is such a name too, and is written back as it stands.
struct Entry {
    std::string name;
    std::optional<std::string> value;
};

// The lines before the first section header form a section without a name
// (and without a header line).
struct Section {
    std::optional<std::string> name;
    std::vector<Entry> entries;
};

std::vector<Section> Parse(std::string_view data) {
    std::vector<Section> sections(1);
    while (!data.empty()) {
        std::size_t nl = data.find_first_of("\r\n");
        std::string_view line = Trim(data.substr(0, nl));
        data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
        if (line.empty()) continue;
        if (line.front() == '[') {
            std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                sections.push_back(Section{std::string(Trim(line.substr(1, close - 1))), {}});
                continue;
            }
        }
        Entry e;
        std::size_t eq = line.find('=');
        e.name = std::string(Trim(line.substr(0, eq)));
        if (eq != std::string_view::npos) e.value = std::string(Trim(line.substr(eq + 1)));
        sections.back().entries.push_back(std::move(e));
    }
    return sections;
}

std::string Emit(const std::vector<Section>& sections) {
    std::string out;
    for (const Section& s : sections) {
        if (s.name) out += "[" + *s.name + "]\r\n";
        for (const Entry& e : s.entries) out += e.name + (e.value ? "=" + *e.value : std::string()) + "\r\n";
    }
    return out;
}

// The first section of that name is the only one looked at.
Section* FindSection(std::vector<Section>& sections, std::string_view name) {
    for (Section& s : sections)
        if (s.name && SameName(*s.name, name)) return &s;
    return nullptr;
}

std::vector<Entry>::iterator FindEntry(Section& s, std::string_view name) {
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it)
        if (SameName(it->name, name)) return it;
    return s.entries.end();
}

// A bare name lies in the Windows directory, as the system resolves it;
// anything with a folder or a drive goes through the host mapping.
std::string FullPath(const std::string& file) {
    const bool hasFolder = file.find_first_of("\\/") != std::string::npos ||
                           (file.size() >= 2 && file[1] == ':');
    if (hasFolder) return file;
    return os::WindowsDirectory() + "\\" + file;
}

// The host mapping drops a trailing separator; the system would open a folder.
bool NamesAFolder(const std::string& full) { return full.empty() || full.back() == '\\' || full.back() == '/'; }

std::string StripQuotes(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

// The file's text, or nullopt (with the error) when there is no file to read.
std::optional<std::string> Load(const fs::path& host, std::uint32_t& error) {
    std::error_code ec;
    if (!fs::exists(host, ec)) {
        error = fs::is_directory(host.parent_path(), ec) ? os::ERROR_FILE_NOT_FOUND_ : os::ERROR_PATH_NOT_FOUND_;
        return std::nullopt;
    }
    std::ifstream in(host, std::ios::binary);
    if (fs::is_directory(host, ec) || !in) {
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

// Applies one write to the parsed file; false when nothing changes.
bool Apply(std::vector<Section>& sections, const char* section, const char* key, const char* value) {
    const std::string_view sec = Trim(section);
    Section* s = FindSection(sections, sec);
    if (!key) {
        if (!s) return false;
        sections.erase(sections.begin() + (s - sections.data()));
        return true;
    }
    const std::string_view name = Trim(key);
    if (!value) {
        if (!s) return false;
        auto it = FindEntry(*s, name);
        if (it == s->entries.end()) return false;
        s->entries.erase(it);
        return true;
    }
    const std::string text(Trim(value));
    if (!s) {
        sections.push_back(Section{std::string(sec), {}});
        s = &sections.back();
    }
    auto it = FindEntry(*s, name);
    if (it == s->entries.end()) {
        // Only leading blanks go from a new name, as the system has it.
        s->entries.push_back(Entry{std::string(TrimLeft(key)), text});
        return true;
    }
    // The name keeps its spelling in the file.
    if (it->value == text) return false;
    it->value = text;
    return true;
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
    if (NamesAFolder(full)) {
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
    std::vector<Section> sections = Parse(*data);
    Section* s = FindSection(sections, Trim(section));
    if (!s) return def;
    auto it = FindEntry(*s, Trim(key));
    if (it == s->entries.end() || !it->value) return def;
    return StripQuotes(*it->value);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& file) {
    if (!section) {
        if (key || value) return Fail(ERROR_INVALID_PARAMETER_);
        std::lock_guard<std::mutex> g(Mu());
        Flushes().push_back(file);   // nothing is cached here: every write is on disk already
        return true;
    }
    const std::string full = FullPath(file);
    if (NamesAFolder(full)) return Fail(ERROR_ACCESS_DENIED_);
    const fs::path host = sim::internal::HostPath(full);
    std::lock_guard<std::mutex> g(Mu());

    std::uint32_t error = 0;
    std::optional<std::string> data = Load(host, error);
    if (!data && error != ERROR_FILE_NOT_FOUND_) return Fail(error);
    std::vector<Section> sections = Parse(data.value_or(std::string()));
    if (!Apply(sections, section, key, value)) return true;

    const std::string out = Emit(sections);
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    if (!f) return Fail(ERROR_ACCESS_DENIED_);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    f.close();
    if (!f) return Fail(ERROR_ACCESS_DENIED_);
    return true;
}

}  // namespace os
