// The texts' formatter: the conversions the program's texts use, as printf
// would write them.
#include <gtest/gtest.h>

#include "runtime/SysUtils.h"

namespace {

TEST(Format, WritesWhatPrintfWould) {
    EXPECT_EQ(Format("システムエラー。コード：%d.\r\n%s", 5, "アクセスが拒否されました。"),
              "システムエラー。コード：5.\r\nアクセスが拒否されました。");
    EXPECT_EQ(Format("%d|%d|%d", 0, -2147467259, 2147483647), "0|-2147467259|2147483647");
    EXPECT_EQ(Format("%u %X", 4294967295u, 0xBEEFu), "4294967295 BEEF");
    EXPECT_EQ(Format(R"(\\StringFileInfo\\%04X%04X\\FileVersion)", 0x411u, 0x4B0u),
              R"(\\StringFileInfo\\041104B0\\FileVersion)");
    EXPECT_EQ(Format("%04X|%3d|%05d|%s|", 0x12345u, -7, -42, ""), "12345| -7|-0042||");
    EXPECT_EQ(Format("100%% %s", "nil"), "100% nil");
    EXPECT_EQ(Format("no conversions"), "no conversions");
}

}  // namespace
