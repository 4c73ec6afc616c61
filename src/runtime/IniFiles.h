// An INI file through the system's private-profile functions. Every read and
// write is one call on the file; nothing is cached here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/Classes.h"

class TIniFile : public TObject {
public:
    // Only remembers the name: no file is opened or created.
    explicit TIniFile(std::string FileName) : FFileName(std::move(FileName)) {}
    // Flushes the system's cached copy of the file.
    ~TIniFile() override;
    const char* ClassName() const override { return "TIniFile"; }

    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
    // "0x"/"0X" read as "$" when more follows; see StrToIntDef.
    std::int32_t ReadInteger(const std::string& Section, const std::string& Ident, std::int32_t Default) const;
    // Any non-zero number is true; what does not convert gives Default.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;

    // A write the system refuses raises EIniFileException ("%s に書き込めません").
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    void WriteInteger(const std::string& Section, const std::string& Ident, std::int32_t Value);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);   // "1" or "0"

private:
    std::string FFileName;
};

// Leading blanks, one optional sign, then decimal digits, or hexadecimal
// digits after "$", "x" or "X"; the whole text, within 32 bits signed.
std::optional<std::int32_t> TryStrToInt(std::string_view s);
std::int32_t StrToIntDef(std::string_view s, std::int32_t Default);
