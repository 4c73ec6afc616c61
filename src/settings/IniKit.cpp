#include "settings/IniKit.h"

#include "os/os.h"
#include "runtime/Forms.h"

namespace {

const char* const kFenceWarning =
    "fnVer11Mode以外の値にすると、TIniKitのVer1.0とVer1.1で書き込んだﾌｧｲﾙを正しく読めない事があります。";

// Without an application object (a kit used outside a running program) the
// module's own path is the same answer.
std::string ExePath() { return Application ? Application->ExeName() : os::ModuleFileName(); }

}  // namespace

TIniKit::TIniKit(TComponent* AOwner) : TComponent(AOwner), FIniFile(new TIniFile("")) {}

TIniKit::~TIniKit() { delete FIniFile; }

void TIniKit::SetFileName(const std::string& Value) {
    FFileName = Value;
    std::string path = Value;
    if (Value.find_first_of("\\:") == std::string::npos) {
        switch (FDefaultDir) {
            case ddApplication: {
                const std::string exe = ExePath();
                const std::size_t slash = exe.rfind('\\');
                path = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + Value;
                break;
            }
            case ddWindows:
                path = os::WindowsDirectory() + "\\" + Value;
                break;
            case ddNone:
                break;
        }
    }
    // Made before the old one goes, so FIniFile is never left empty; making
    // one touches no file, so the old one's flush still comes first on disk.
    auto* next = new TIniFile(path);
    delete FIniFile;
    FIniFile = next;
}

void TIniKit::SetDefaultDir(TIniKitDefaultDir Value) {
    FDefaultDir = Value;
    SetFileName(FFileName);
}

void TIniKit::SetFence(TIniKitFence Value) {
    if (Value != FFence) {
        if (IsDesigning() && FFence == fnVer11Mode && Application)
            Application->MessageBox(kFenceWarning, Application->Title, os::MB_OK | os::MB_ICONWARNING);
        FFence = Value;
    }
    FFenceUnassigned = false;
}

void TIniKit::Loaded() {
    TComponent::Loaded();
    if (FFileName.empty() && !IsDesigning()) {
        SetFileName(DefaultIniName(ExePath()));
    }
    if (IsDesigning() && FFenceUnassigned) FFence = fnVer11Mode;
}

bool TIniKit::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
    return FIniFile->ReadBool(Section, Ident, Default);
}

void TIniKit::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    FIniFile->WriteBool(Section, Ident, Value);
}

std::string DefaultIniName(const std::string& exePath) {
    std::string name = exePath.substr(exePath.find_last_of("\\:") + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".INI";
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}
