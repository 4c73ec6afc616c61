// Text in the system code page; icons at the taskbar monitor's DPI.
#include "Probe.h"
#include "os/sim/sim_shell.h"

namespace {

// Checks two kinds of simulated system state: text conversion between UTF-8 and the system code
// page, and icon sizes that follow the monitor's DPI. Table rows for these set the code page or
// DPI first and then ask os:: for the result, because the answers depend on the value in force at
// the call. The icon test also follows handles from load through copy to destruction, using the
// simulator's record of size, name and number alive.
TEST_F(OsTest, TextRoundTripsThroughTheSystemCodePage) {
    struct Case {
        std::uint32_t cp;
        const char* utf8;
        const char* bytes;
    };
    const Case cases[] = {
        // 0x5C as a trail byte (表) is part of the character, not a backslash.
        {932, "Pointrix 表示", "Pointrix \x95\x5C\x8E\xA6"},
        {932, "日本語ｱ~\\", "\x93\xFA\x96\x7B\x8C\xEA\xB1~\\"},
        {1252, "Café €ß", "Caf\xE9 \x80\xDF"},
        {65001, "日本語", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {932, "", ""},
    };
    for (const Case& c : cases) {
        sim::SetCodePage(c.cp);
        EXPECT_EQ(os::SystemCodePage(), c.cp);
        EXPECT_EQ(os::ToSystemCodePage(c.utf8), c.bytes) << c.cp << " " << c.utf8;
        EXPECT_EQ(os::FromSystemCodePage(c.bytes), c.utf8) << c.cp << " " << c.utf8;
    }
}

TEST_F(OsTest, CharactersTheCodePageLacksBecomeLookAlikesOrQuestionMarks) {
    struct Case {
        std::uint32_t cp;
        const char* utf8;
        const char* bytes;
    };
    // The loss is one way, so only the conversion to bytes is checked. A missing character costs
    // one question mark whatever its UTF-8 length: the two three-byte characters in the third row
    // give two.
    const Case cases[] = {
        {932, "a한b", "a?b"},
        {932, "¥100", "\\100"},
        {1252, "Aあ日B", "A??B"},
        {1252, "x\xFFy", "x?y"},         // not UTF-8 at all
        {1252, "x\xE6\x97y", "x?y"},     // a character cut short
    };
    for (const Case& c : cases) {
        sim::SetCodePage(c.cp);
        EXPECT_EQ(os::ToSystemCodePage(c.utf8), c.bytes) << c.cp << " " << c.utf8;
    }
}

TEST_F(OsTest, LeadBytesOfTheSystemCodePage) {
    EXPECT_EQ(os::SystemCodePage(), 932u);   // the fresh machine's
    struct Case {
        std::uint32_t cp;
        std::uint8_t byte;
        bool lead;
    };
    // For 932 the rows straddle the edges of both lead ranges, 0x81 to 0x9F and 0xE0 to 0xFC.
    // UTF-8 has multi-byte characters but no lead bytes in this sense, so 0xE6 is false under
    // 65001.
    const Case cases[] = {
        {932, 0x41, false}, {932, 0x80, false}, {932, 0x81, true},  {932, 0x9F, true},  {932, 0xA0, false},
        {932, 0xB1, false}, {932, 0xDF, false}, {932, 0xE0, true},  {932, 0xFC, true},  {932, 0xFD, false},
        {1252, 0x81, false}, {1252, 0xE0, false}, {65001, 0xE6, false},
    };
    for (const Case& c : cases) {
        sim::SetCodePage(c.cp);
        EXPECT_EQ(os::IsDBCSLeadByte(c.byte), c.lead) << c.cp << " 0x" << std::hex << int(c.byte);
    }
}

TEST_F(OsTest, SmallIconSizeFollowsThePrimaryMonitorsDpi) {
    EXPECT_EQ(os::SmallIconSize(), 16);
    struct Case {
        int dpi, size;
    };
    // The size is 16 scaled by DPI over 96: 144 gives 16 * 144 / 96 = 24.
    const Case cases[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}, {125, 21}};   // 20.8 rounds up
    for (const Case& c : cases) {
        sim::SetDpi(c.dpi);
        EXPECT_EQ(os::SmallIconSize(), c.size) << c.dpi;
        // The plain metric keeps the system DPI of the sign-in.
        EXPECT_EQ(os::GetSystemMetrics(os::SM_CXSMICON), 16) << c.dpi;
    }
}

TEST_F(OsTest, ChangeDpiBroadcastsWithTheNewDpiInForce) {
    const std::uint32_t created = os::RegisterWindowMessage("TaskbarCreated");
    std::vector<int> sizesSeen;
    gOnMessage = [&](os::Handle, std::uint32_t msg, os::WParam, os::LParam) {
        if (msg == created) sizesSeen.push_back(os::SmallIconSize());
    };
    sim::ChangeDpi(144);
    sim::Flush();
    // Broadcasts again although nothing changed, so the hook sees 24 a second time.
    sim::ChangeDpi();   // the DPI as it is
    sim::Flush();
    EXPECT_EQ(sizesSeen, (std::vector<int>{24, 24}));
}

TEST_F(OsTest, SizedIconsRecordTheirSizeAndResourceUntilDestroyed) {
    sim::AddIconResource("Busy");
    struct Case {
        const char* name;
        int size;
        const char* resource;   // nullptr: the load fails
        std::uint32_t error;
    };
    // Names match without regard to case, and the icon records the name as the resource has it:
    // "BUSY" gives "Busy".
    const Case cases[] = {
        {"MAINICON", 16, "MAINICON", 0},
        {"mainicon", 24, "MAINICON", 0},
        {"BUSY", 20, "Busy", 0},
        {"NOPE", 16, nullptr, 1813},   // ERROR_RESOURCE_TYPE_NOT_FOUND
        {"MAINICON", 0, nullptr, 87},  // ERROR_INVALID_PARAMETER
    };
    std::vector<os::Handle> loaded;
    for (const Case& c : cases) {
        os::SetLastError(0);
        const os::Handle icon = os::LoadIconSized(os::ModuleInstance(), c.name, c.size, c.size);
        if (!c.resource) {
            EXPECT_EQ(icon, 0u) << c.name;
            EXPECT_EQ(os::GetLastError(), c.error) << c.name;
            continue;
        }
        ASSERT_NE(icon, 0u) << c.name;
        EXPECT_EQ(sim::IconSize(icon), c.size) << c.name;
        EXPECT_EQ(sim::IconName(icon), c.resource) << c.name;
        loaded.push_back(icon);
    }
    const os::Handle plain = os::LoadIcon(os::ModuleInstance(), "Busy");
    EXPECT_EQ(sim::IconSize(plain), 32);
    // loaded[1] is the 24-pixel icon; the copy keeps its size and resource name under a handle of
    // its own.
    const os::Handle copy = os::CopyIcon(loaded[1]);
    EXPECT_EQ(sim::IconSize(copy), 24);
    EXPECT_EQ(sim::IconName(copy), "MAINICON");
    loaded.push_back(plain);
    loaded.push_back(copy);
    // Three from the table, the plain one and the copy.
    EXPECT_EQ(sim::LiveIcons(), 5);

    for (os::Handle icon : loaded) EXPECT_TRUE(os::DestroyIcon(icon));
    EXPECT_EQ(sim::LiveIcons(), 0);
    // A destroyed handle reads as size 0 and an empty name.
    EXPECT_EQ(sim::IconSize(copy), 0);
    EXPECT_EQ(sim::IconName(copy), "");
}

}  // namespace
