// The shell version: DllGetVersion first, the FileVersion text otherwise.
#include "TrayFixture.h"

namespace {

using sim::DllGetVersionExport;

struct VersionCase {
    const char* name;
    sim::ShellLibrary library;
    std::uint32_t expected;
};

sim::ShellLibrary Dll(std::uint32_t major, std::uint32_t minor, const char* fileVersion = "4.00.950") {
    sim::ShellLibrary l;
    l.major = major;
    l.minor = minor;
    l.fileVersion = fileVersion;
    return l;
}

sim::ShellLibrary File(const char* text, DllGetVersionExport exp = DllGetVersionExport::Missing) {
    sim::ShellLibrary l;
    l.dllGetVersion = exp;
    l.fileVersion = text;
    return l;
}

sim::ShellLibrary Without(bool resource, bool translation, bool fileVersion, bool loadable = true) {
    sim::ShellLibrary l;
    l.loadable = loadable;
    l.dllGetVersion = DllGetVersionExport::Missing;
    l.versionResource = resource;
    l.translation = translation;
    l.fileVersion = "6.00.2900.2180";
    if (!fileVersion) l.fileVersion.reset();
    return l;
}

const VersionCase kCases[] = {
    // DllGetVersion decides whatever the version resource says.
    {"Dll50", Dll(5, 0), 0x50000},
    {"Dll60", Dll(6, 0), 0x60000},
    {"Dll471", Dll(4, 71, "6.00.2900.2180"), 0x40047},
    {"DllLow16BitsOnly", Dll(0x12345, 0x10002), 0x23450002},
    {"File60021802900", File("6.00.2900.2180"), 0x60000},
    {"File550", File("5.50.4134.100"), 0x50032},
    {"File472", File("4.72.3110.1"), 0x40048},
    {"File400", File("4.00.950"), 0x40000},
    {"File50", File("5.0"), 0x50000},
    {"FileOneDigitMinor", File("6.1.7601.17514"), 0},
    {"FileTwoDigitMajor", File("10.0.19041.1"), 0},
    {"FileEmpty", File(""), 0},
    {"FileMajorOnly", File("5"), 0},
    {"DllFailingFallsBackToFile", File("5.50.4134.100", DllGetVersionExport::Fails), 0x50032},
    {"NoResourceNoDll", Without(false, true, true), 0},
    {"NoTranslation", Without(true, false, true), 0},
    {"NoFileVersionEntry", Without(true, true, false), 0},
    {"LibraryNotLoadableFileDecides", Without(true, true, true, false), 0x60000},
};

class ShellVersionTest : public SimTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(ShellVersionTest, Reads) {
    sim::SetShellLibrary(GetParam().library);
    EXPECT_EQ(GetShellVersion(), GetParam().expected);
    EXPECT_EQ(sim::LoadedLibraries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tray, ShellVersionTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, ShellLibraryIsLoadedByFullPathWithoutErrorBox) {
    sim::SetSystemDirectory("D:\\WINNT\\System32");
    sim::SetShellLibrary(Dll(5, 0));
    EXPECT_EQ(GetShellVersion(), 0x50000u);
    auto loads = sim::LibraryLoads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].path, "D:\\WINNT\\System32\\shell32.dll");
    EXPECT_EQ(loads[0].errorMode, os::SEM_NOOPENFILEERRORBOX);
    EXPECT_EQ(sim::DllGetVersionCalls(), 1);
    EXPECT_EQ(sim::LoadedLibraries(), 0);
}

TEST_F(SimTest, EveryIconObjectAsksAgain) {
    sim::SetShellLibrary(File("4.72.3110.1"));
    TTaskTrayIcon a;
    TTaskTrayIcon b;
    EXPECT_EQ(a.ShellVersion(), 0x40048u);
    EXPECT_FALSE(a.IsShellV5());
    EXPECT_EQ(sim::LibraryLoads().size(), 2u);
    EXPECT_EQ(sim::VersionResourceReads(), 2);
}

}  // namespace
