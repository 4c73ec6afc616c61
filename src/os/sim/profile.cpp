// The simulator's private-profile functions: real files under the host root,
// kept the way the real functions (as measured under Wine) keep them. The
// file is read into sections of named entries; a write that changes
// something writes the whole file out again in the canonical form: names and
// values trimmed, blank lines gone, CR LF ends, in the encoding it came in.
// A write that changes nothing leaves the file as it is.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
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

struct WriteFailure {
    std::uint32_t error = 0;
    int count = 0;
    std::size_t bytesWritten = 0;
};
WriteFailure& Failure() {
    static WriteFailure failure;
    return failure;
}

using ReadHook = std::function<void(const std::string&, const std::string&)>;
// Shared, so that a hook runs outside the lock and may be replaced meanwhile.
std::shared_ptr<const ReadHook>& ReadHookSlot() {
    static std::shared_ptr<const ReadHook> hook;
    return hook;
}

void ResetProfile() {
    std::lock_guard<std::mutex> g(Mu());
    Flushes().clear();
    Failure() = {};
    ReadHookSlot().reset();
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

// A file that starts with a byte-order mark is read and written back in
// that encoding; any other file as bytes (the system's code page).
enum class Encoding { Bytes, Utf8Bom, Utf16LE, Utf16BE };

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(len);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// The file's text as UTF-8 (or its bytes), without the mark.
std::string Decode(const std::string& raw, Encoding& encoding) {
    const std::string_view v = raw;
    if (v.starts_with("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        return raw.substr(3);
    }
    if (v.starts_with("\xFF\xFE") || v.starts_with("\xFE\xFF")) {
        encoding = v[0] == '\xFF' ? Encoding::Utf16LE : Encoding::Utf16BE;
        return FromUtf16(v.substr(2), encoding == Encoding::Utf16BE);
    }
    encoding = Encoding::Bytes;
    return raw;
}

std::string Encode(const std::string& text, Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
        case Encoding::Utf16LE: return "\xFF\xFE" + ToUtf16(text, false);
        case Encoding::Utf16BE: return "\xFE\xFF" + ToUtf16(text, true);
        case Encoding::Bytes: break;
    }
    // Bytes that happen to start like a byte-order mark would be read back
    // in another encoding: a leading blank line keeps them what they were.
    const std::string_view v = text;
    if (v.starts_with("\xEF\xBB\xBF") || v.starts_with("\xFF\xFE") || v.starts_with("\xFE\xFF")) return "\r\n" + text;
    return text;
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

// Writes the new text beside the file and then puts it in its place, so that
// a write that fails half-way leaves the file as it was. 0, or the error.
std::uint32_t Store(const fs::path& host, const std::string& text) {
    std::size_t size = text.size();
    std::uint32_t injected = 0;
    if (WriteFailure& f = Failure(); f.count != 0) {
        if (f.count > 0) --f.count;
        injected = f.error;
        size = std::min(size, f.bytesWritten);
    }
    // A file that cannot be opened for writing is refused as it stands.
    std::error_code ec;
    if (fs::exists(host, ec) && !std::ofstream(host, std::ios::binary | std::ios::in | std::ios::out))
        return os::ERROR_ACCESS_DENIED_;
    fs::path temp = host;
    temp += ".sim-new";
    std::ofstream f(temp, std::ios::binary | std::ios::trunc);
    if (!f) return os::ERROR_ACCESS_DENIED_;
    f.write(text.data(), static_cast<std::streamsize>(size));
    f.close();
    std::uint32_t error = injected ? injected : !f ? os::ERROR_ACCESS_DENIED_ : 0;
    if (!error) {
        fs::rename(temp, host, ec);
        if (ec) error = os::ERROR_ACCESS_DENIED_;
    }
    if (error) fs::remove(temp, ec);
    return error;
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

void OnProfileRead(std::function<void(const std::string& section, const std::string& key)> hook) {
    auto shared = hook ? std::make_shared<const ReadHook>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> g(Mu());
    ReadHookSlot() = std::move(shared);
}

void FailProfileWrites(std::uint32_t error, int count, std::size_t bytesWritten) {
    std::lock_guard<std::mutex> g(Mu());
    Failure() = {error, count, bytesWritten};
}

}  // namespace sim

namespace os {

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file) {
    std::shared_ptr<const ReadHook> hook;
    {
        std::lock_guard<std::mutex> g(Mu());
        hook = ReadHookSlot();
    }
    if (hook) (*hook)(section, key);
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
    Encoding encoding;
    std::vector<Section> sections = Parse(Decode(*data, encoding));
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
    Encoding encoding;
    std::vector<Section> sections = Parse(Decode(data.value_or(std::string()), encoding));
    if (!Apply(sections, section, key, value)) return true;

    if (const std::uint32_t error = Store(host, Encode(Emit(sections), encoding))) return Fail(error);
    return true;
}

}  // namespace os
