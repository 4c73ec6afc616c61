// The settings component where only the simulator can show it: which file
// objects come and go (each flushes its file when freed), the executable's
// own folder, bare names in the Windows directory, a write that fails
// half-way, and the designer.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "os/sim/sim.h"
#include "os/sim/sim_profile.h"
#include "settings/IniKit.h"
#include "support/SimFixture.h"

namespace {

using Names = std::vector<std::string>;

const char* const kWarning =
    "fnVer11Mode以外の値にすると、TIniKitのVer1.0とVer1.1で書き込んだﾌｧｲﾙを正しく読めない事があります。";

bool HostFileExists(const std::string& windowsPath) { return std::filesystem::is_regular_file(sim::HostPath(windowsPath)); }

class IniKitSimTest : public SimTest {};

TEST_F(IniKitSimTest, FormLoadingMakesThreeFileObjectsInTurn) {
    auto* kit = new TIniKit(nullptr);
    kit->SetDefaultDir(ddApplication);
    kit->SetFileName("PointrixSetting.ini");
    kit->SetFence(fnNone);
    kit->Loaded();
    EXPECT_EQ(sim::ProfileFlushes(), (Names{"", "C:\\Program Files\\Pointrix\\"}));
    EXPECT_EQ(kit->FileName(), "PointrixSetting.ini");

    kit->WriteBool("Menu", "Inertia", true);
    EXPECT_TRUE(HostFileExists("C:\\Program Files\\Pointrix\\PointrixSetting.ini"));
    delete kit;
    EXPECT_EQ(sim::ProfileFlushes().back(), "C:\\Program Files\\Pointrix\\PointrixSetting.ini");
}

TEST_F(IniKitSimTest, WritingDefaultDirAgainReplacesTheFileObject) {
    TIniKit kit(nullptr);
    kit.SetFileName("a.ini");
    const auto before = sim::ProfileFlushes().size();
    kit.SetDefaultDir(ddApplication);
    EXPECT_EQ(sim::ProfileFlushes().size(), before + 1);
    EXPECT_EQ(sim::ProfileFlushes().back(), "C:\\Program Files\\Pointrix\\a.ini");
    EXPECT_EQ(kit.IniFile().FileName(), "C:\\Program Files\\Pointrix\\a.ini");
}

TEST_F(IniKitSimTest, LoadedUsesTheRunningExecutable) {
    sim::SetModuleFileName("C:\\Tools\\MyTool.EXE");
    TIniKit kit(nullptr);
    kit.Loaded();
    EXPECT_EQ(kit.FileName(), "Mytool.ini");
    EXPECT_EQ(kit.IniFile().FileName(), "C:\\Tools\\Mytool.ini");
    kit.WriteBool("Menu", "Saver", true);
    EXPECT_TRUE(HostFileExists("C:\\Tools\\Mytool.ini"));
}

TEST_F(IniKitSimTest, ABareNameWithoutDefaultDirLiesInTheWindowsDirectory) {
    sim::SetWindowsDirectory("C:\\WinNT");
    std::filesystem::create_directories(sim::HostPath("C:\\WinNT"));
    TIniKit kit(nullptr);
    kit.SetDefaultDir(ddNone);
    kit.SetFileName("bare.ini");
    kit.WriteBool("Menu", "Jump", true);
    EXPECT_TRUE(HostFileExists("C:\\WinNT\\bare.ini"));
    EXPECT_TRUE(kit.ReadBool("Menu", "Jump", false));
}

TEST_F(IniKitSimTest, ABareNameLiesInTheExecutablesOrTheWindowsFolder) {
    const struct {
        const char* exe;
        const char* windows;
        const char* inApplication;
        const char* inWindows;
    } cases[] = {
        {"C:\\Program Files\\Pointrix\\Pointrix.exe", "C:\\Windows", "C:\\Program Files\\Pointrix\\a.ini",
         "C:\\Windows\\a.ini"},
        {"D:\\Pointrix.exe", "E:\\WINNT", "D:\\a.ini", "E:\\WINNT\\a.ini"},
        // The system names a Windows folder in a drive's root with its separator.
        {"C:\\Tools\\Pointrix.exe", "C:\\", "C:\\Tools\\a.ini", "C:\\a.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        sim::SetModuleFileName(c.exe);
        sim::SetWindowsDirectory(c.windows);
        TIniKit kit(nullptr);
        kit.SetFileName("a.ini");
        EXPECT_EQ(kit.IniFile().FileName(), c.inApplication);
        kit.SetDefaultDir(ddWindows);
        EXPECT_EQ(kit.IniFile().FileName(), c.inWindows);
    }
}

// The disk fills up while the file is written out again: the file keeps every
// byte it had, and a later write goes through.
TEST_F(IniKitSimTest, AWriteThatFailsHalfWayLeavesTheFileAsItWas) {
    constexpr std::uint32_t kDiskFull = 112;
    const std::string path = "C:\\Program Files\\Pointrix\\PointrixSetting.ini";
    const std::string before = "[Menu]\r\nInertia=1\r\nJump=0\r\nSaver=1\r\n";
    const auto read = [&] {
        std::ifstream f(sim::HostPath(path), std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    std::ofstream(sim::HostPath(path), std::ios::binary) << before;
    TIniKit kit(nullptr);
    kit.SetFileName(path);
    for (std::size_t written : {0u, 12u, 1000u}) {
        SCOPED_TRACE(written);
        sim::FailProfileWrites(kDiskFull, 1, written);
        EXPECT_THROW(kit.WriteBool("Menu", "Jump", true), EIniFileException);
        EXPECT_EQ(os::GetLastError(), kDiskFull);
        EXPECT_EQ(read(), before);
        const auto files = std::distance(std::filesystem::directory_iterator(sim::HostPath("C:\\Program Files\\Pointrix")),
                                         std::filesystem::directory_iterator());
        EXPECT_EQ(files, 1);
    }
    kit.WriteBool("Menu", "Jump", true);
    EXPECT_EQ(read(), "[Menu]\r\nInertia=1\r\nJump=1\r\nSaver=1\r\n");
}

TEST_F(IniKitSimTest, TheDesignerWarnsOnlyWhenLeavingVer11Mode) {
    TIniKit kit(nullptr);
    kit.SetDesigning(true);
    const struct {
        TIniKitFence to;
        bool warns;
    } steps[] = {
        {fnDoubleQuote, false}, {fnParenthesis, false}, {fnVer11Mode, false},
        {fnVer11Mode, false},   {fnNone, true},         {fnVer11Mode, false}, {fnDoubleQuote, true},
    };
    for (const auto& s : steps) {
        const auto before = sim::MessageBoxes().size();
        kit.SetFence(s.to);
        EXPECT_EQ(kit.Fence(), s.to);
        EXPECT_FALSE(kit.FenceUnassigned());
        ASSERT_EQ(sim::MessageBoxes().size(), before + (s.warns ? 1 : 0)) << "to " << int(s.to);
        if (s.warns) {
            const sim::MessageBoxCall box = sim::MessageBoxes().back();
            EXPECT_EQ(box.text, kWarning);
            EXPECT_EQ(box.flags, os::MB_OK | os::MB_ICONWARNING);
        }
    }
}

TEST_F(IniKitSimTest, InTheDesignerLoadedDefaultsFenceButNotTheName) {
    TIniKit unassigned(nullptr);
    unassigned.SetDesigning(true);
    unassigned.Loaded();
    EXPECT_EQ(unassigned.Fence(), fnVer11Mode);
    EXPECT_TRUE(unassigned.FenceUnassigned());
    EXPECT_EQ(unassigned.FileName(), "");

    TIniKit assigned(nullptr);
    assigned.SetDesigning(true);
    assigned.SetFence(fnNone);
    assigned.Loaded();
    EXPECT_EQ(assigned.Fence(), fnNone);
    EXPECT_TRUE(sim::MessageBoxes().empty());
}

}  // namespace
