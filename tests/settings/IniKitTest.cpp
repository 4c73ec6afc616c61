// The settings component on either machine: where its file lies, reads and
// writes through it, and the Fence property outside the designer.
#include <string>

#include "IniPlace.h"
#include "os/os.h"
#include "runtime/SysUtils.h"
#include "settings/IniKit.h"

namespace {

// Runs where the other cases do, so the simulated machine is fresh too.
class IniKitPathTest : public IniTest {};

std::string ExeDir() {
    const std::string exe = os::ModuleFileName();
    return exe.substr(0, exe.rfind('\\') + 1);
}

TEST_F(IniKitPathTest, ResolvesTheNameByItsFolderPartOrTheDefaultDir) {
    const std::string app = ExeDir(), win = os::WindowsDirectory() + "\\";
    const struct {
        const char* name;
        std::string application, windows, none;
    } cases[] = {
        {"C:\\cfg\\a.ini", "C:\\cfg\\a.ini", "C:\\cfg\\a.ini", "C:\\cfg\\a.ini"},
        {"D:a.ini", "D:a.ini", "D:a.ini", "D:a.ini"},
        {"sub\\a.ini", "sub\\a.ini", "sub\\a.ini", "sub\\a.ini"},
        {"cfg/a.ini", app + "cfg/a.ini", win + "cfg/a.ini", "cfg/a.ini"},
        {"a.ini", app + "a.ini", win + "a.ini", "a.ini"},
        {"", app, win, ""},
    };
    for (const auto& c : cases) {
        TIniKit kit(nullptr);
        kit.SetFileName(c.name);
        EXPECT_EQ(kit.IniFile().FileName(), c.application) << c.name;
        kit.SetDefaultDir(ddWindows);
        EXPECT_EQ(kit.IniFile().FileName(), c.windows) << c.name;
        kit.SetDefaultDir(ddNone);
        EXPECT_EQ(kit.IniFile().FileName(), c.none) << c.name;
        EXPECT_EQ(kit.FileName(), c.name);
    }
}

// After construction: the executable's folder, no file name, no fence; and
// the enumerations keep the order in which a form resource numbers them.
TEST_F(IniKitPathTest, ANewKitLooksInTheExecutablesFolderWithNoFileNameAndNoFence) {
    TIniKit kit(nullptr);
    EXPECT_EQ(kit.DefaultDir(), ddApplication);
    EXPECT_EQ(kit.FileName(), "");
    EXPECT_EQ(kit.Fence(), fnNone);
    EXPECT_TRUE(kit.FenceUnassigned());
    EXPECT_EQ(kit.IniFile().FileName(), "");
    EXPECT_EQ(static_cast<int>(ddNone), 2);
    EXPECT_EQ(static_cast<int>(fnVer11Mode), 2);
    EXPECT_EQ(static_cast<int>(fnNone), 3);
}

TEST_F(IniKitPathTest, DefaultNameFollowsTheExecutable) {
    const struct {
        const char* exe;
        const char* name;
    } cases[] = {
        {"C:\\Tools\\MyTool.EXE", "Mytool.ini"},
        {"C:\\ab.cd.exe", "Ab.cd.ini"},
        {"C:\\x\\9tool.exe", "9tool.ini"},
        {"C:\\x.y\\NOEXT", "Noext.ini"},
        {"C:\\x\\ÄBC.exe", "Äbc.ini"},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultIniName(c.exe), c.name) << c.exe;
}

TEST_F(IniKitPathTest, LoadedNamesACodeCreatedKitAfterTheExecutable) {
    TIniKit kit(nullptr);
    kit.Loaded();
    EXPECT_EQ(kit.FileName(), DefaultIniName(os::ModuleFileName()));
    EXPECT_EQ(kit.IniFile().FileName(), ExeDir() + kit.FileName());

    TIniKit named(nullptr);
    named.SetFileName("x.ini");
    named.Loaded();
    EXPECT_EQ(named.FileName(), "x.ini");
}

TEST_F(IniKitPathTest, FenceIsStoredAndAnyWriteMarksItAssigned) {
    TIniKit kit(nullptr);
    kit.SetFence(fnNone);
    EXPECT_FALSE(kit.FenceUnassigned());
    EXPECT_EQ(kit.Fence(), fnNone);
    kit.SetFence(fnVer11Mode);
    kit.SetFence(fnDoubleQuote);
    EXPECT_EQ(kit.Fence(), fnDoubleQuote);

    TIniKit loaded(nullptr);
    loaded.Loaded();   // outside the designer Loaded leaves Fence alone
    EXPECT_EQ(loaded.Fence(), fnNone);
    EXPECT_TRUE(loaded.FenceUnassigned());
}

TEST_F(IniTest, KitWritesAndReadsItsFile) {
    TIniKit kit(nullptr);
    kit.SetFileName(Path("kit.ini"));
    EXPECT_FALSE(kit.ReadBool("Menu", "Jump", false));
    EXPECT_TRUE(kit.ReadBool("Menu", "Jump", true));
    kit.WriteBool("Menu", "Jump", true);
    EXPECT_TRUE(kit.ReadBool("Menu", "Jump", false));
    kit.WriteBool("Menu", "Jump", false);
    EXPECT_FALSE(kit.ReadBool("Menu", "Jump", true));
}

TEST_F(IniTest, KitReadsAHandEditedFile) {
    WriteRaw(Path("kit.ini"), "[Menu]\r\nInertia=yes\r\nJump= 1\r\nSaver=0x1F\r\n");
    TIniKit kit(nullptr);
    kit.SetFileName(Path("kit.ini"));
    EXPECT_FALSE(kit.ReadBool("Menu", "Inertia", false));
    EXPECT_TRUE(kit.ReadBool("Menu", "Jump", false));
    EXPECT_TRUE(kit.ReadBool("Menu", "Saver", false));
}

TEST_F(IniTest, KitWriteThatFailsNamesTheFullPathAndChangesNothing) {
    MakeDir(Path("kit.ini"));
    TIniKit kit(nullptr);
    kit.SetFileName(Path("kit.ini"));
    try {
        kit.WriteBool("Menu", "Saver", true);
        ADD_FAILURE() << "the write succeeded";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), Path("kit.ini") + " に書き込めません");
    }
    EXPECT_EQ(kit.FileName(), Path("kit.ini"));
    EXPECT_EQ(kit.IniFile().FileName(), Path("kit.ini"));
}

TEST_F(IniTest, AnEmptyNameReadsDefaultsAndCannotBeWritten) {
    for (TIniKitDefaultDir dd : {ddApplication, ddWindows, ddNone}) {
        TIniKit kit(nullptr);
        kit.SetDefaultDir(dd);
        EXPECT_TRUE(kit.ReadBool("Menu", "Jump", true));
        try {
            kit.WriteBool("Menu", "Jump", true);
            ADD_FAILURE() << "the write to \"" << kit.IniFile().FileName() << "\" succeeded";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), kit.IniFile().FileName() + " に書き込めません");
        }
    }
}

}  // namespace
