// The settings reader under arbitrary bytes: as the file and as a key's text.
// Input: one byte of flags, four bytes of an integer to write, the key's text
// up to a zero byte, then the file.
//
// Every read must give what the reading rules make of the stored text, or
// the default; a write followed by a read must give back what was written
// and leave the other keys as they were.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/sim/sim.h"
#include "runtime/IniFiles.h"
#include "settings/IniKit.h"

namespace {

// The exe's folder exists on every fresh simulated machine.
const char* const kPath = "C:\\Program Files\\Pointrix\\PointrixSetting.ini";
const char* const kSection = "Menu";
// Lines end at CR or LF, so no stored value can be this.
const char* const kMissing = "\n";

// Fails the input; says whether the file now opens with a byte-order mark,
// which changes how every later read decodes it.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::ifstream in(sim::HostPath(kPath), std::ios::binary);
    char head[3] = {};
    in.read(head, sizeof head);
    const std::string_view h(head, sizeof head);
    const bool mark = h.starts_with("\xFF\xFE") || h.starts_with("\xFE\xFF") || h == "\xEF\xBB\xBF";
    std::fprintf(stderr, "settings fuzz: %s%s\n", what, mark ? " (the file now starts with a byte-order mark)" : "");
    std::abort();
}

// The reading rules, written out apart from the reader.
std::optional<std::int64_t> ByTheRules(std::string text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.replace(0, 2, "$");
    std::string_view rest = text;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    int base = 10;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        base = 16;
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.find_first_not_of(base == 16 ? "0123456789abcdefABCDEF" : "0123456789") !=
                            std::string_view::npos)
        return std::nullopt;
    rest.remove_prefix(std::min(rest.find_first_not_of('0'), rest.size() - 1));
    if (rest.size() > 10) return std::nullopt;
    const std::int64_t magnitude = std::strtoll(std::string(rest).c_str(), nullptr, base);
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return value;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0x1a; }

// A key the file format can hold at all: no line break, no '=', not taken
// for a section header; in a UTF-16 file only ASCII survives arbitrary bytes.
bool Writable(const std::string& key, bool unicodeFile) {
    if (key.find_first_of(std::string("\r\n=\0", 4)) != std::string::npos) return false;
    std::size_t first = 0;
    while (first < key.size() && IsBlank(key[first])) ++first;
    if (first < key.size() && key[first] == '[') return false;
    if (unicodeFile)
        for (char c : key)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool SameKey(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
        while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
        return s;
    };
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] + 32) : a[i];
        const char y = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

void CheckReads(const TIniKit& kit, const std::string& key) {
    const std::string text = kit.IniFile().ReadString(kSection, key, kMissing);
    const std::optional<std::int64_t> value = text == kMissing ? std::nullopt : ByTheRules(text);
    for (bool def : {false, true})
        Check(kit.ReadBool(kSection, key, def) == (value ? *value != 0 : def), "ReadBool breaks the rules");
    for (std::int32_t def : {7, -7})
        Check(kit.IniFile().ReadInteger(kSection, key, def) == value.value_or(def), "ReadInteger breaks the rules");
}

void Run(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t flags = data[0];
    std::int32_t number;
    std::memcpy(&number, data + 1, sizeof number);
    const std::string_view rest(reinterpret_cast<const char*>(data + 5), size - 5);
    const std::size_t zero = rest.find('\0');
    const std::string key(rest.substr(0, zero));
    const std::string file(zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1));
    {
        std::ofstream out(sim::HostPath(kPath), std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }

    TIniKit kit(nullptr);
    kit.SetDefaultDir(ddNone);
    kit.SetFileName(kPath);
    const std::vector<std::string> keys{key, "Inertia", "Jump", "Saver"};
    for (const std::string& k : keys) CheckReads(kit, k);

    const bool unicodeFile = file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF");
    if (!Writable(key, unicodeFile)) return;
    std::vector<std::string> before;
    for (const std::string& k : keys) before.push_back(kit.IniFile().ReadString(kSection, k, kMissing));

    const bool value = flags & 1;
    kit.WriteBool(kSection, key, value);
    Check(kit.ReadBool(kSection, key, !value) == value, "a written Boolean reads back otherwise");
    TIniFile ini(kPath);
    ini.WriteInteger(kSection, key, number);
    Check(ini.ReadInteger(kSection, key, ~number) == number, "a written integer reads back otherwise");
    for (std::size_t i = 1; i < keys.size(); ++i)
        if (!SameKey(keys[i], key))
            Check(kit.IniFile().ReadString(kSection, keys[i], kMissing) == before[i], "a write changed another key");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    sim::Reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    Run(data, size);
    // The machine records every flush; a fresh one now leaves nothing of this
    // input behind, so that only a real leak looks like one.
    sim::Reset();
    return 0;
}
