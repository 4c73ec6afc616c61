// IniKit: the settings-file component. Holds where the INI file lies and
// forwards reads and writes to the one file object for that path.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/Classes.h"
#include "runtime/IniFiles.h"

enum TIniKitDefaultDir : std::uint8_t { ddApplication, ddWindows, ddNone };
enum TIniKitFence : std::uint8_t { fnDoubleQuote, fnParenthesis, fnVer11Mode, fnNone };

class TIniKit : public TComponent {
public:
    explicit TIniKit(TComponent* AOwner);
    // Frees the file object, which flushes the file.
    ~TIniKit() override;
    const char* ClassName() const override { return "TIniKit"; }

    // Gives a component loaded from a form without a name the executable's
    // name with ".ini".
    void Loaded() override;

    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    TIniKitDefaultDir DefaultDir() const { return FDefaultDir; }
    // Resolves the path anew even when the value does not change.
    void SetDefaultDir(TIniKitDefaultDir Value);
    // The name as given; a backslash or a colon anywhere makes it a path of
    // its own, otherwise it lies in the DefaultDir folder.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);
    // Kept only; nothing here reads it.
    TIniKitFence Fence() const { return FFence; }
    void SetFence(TIniKitFence Value);

    const TIniFile& IniFile() const { return *FIniFile; }
    bool FenceUnassigned() const { return FFenceUnassigned; }

private:
    bool FFenceUnassigned = true;
    TIniFile* FIniFile = nullptr;
    TIniKitDefaultDir FDefaultDir = ddApplication;
    std::string FFileName;
    TIniKitFence FFence = fnNone;
};

// The default settings name for an executable path: "C:\Tools\MyTool.EXE"
// gives "Mytool.ini".
std::string DefaultIniName(const std::string& exePath);
