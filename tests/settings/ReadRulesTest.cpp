// How a stored value reads as a Boolean, and the integer text rules under it.
#include <cstdint>
#include <optional>

#include "IniPlace.h"
#include "runtime/IniFiles.h"

namespace {

struct BoolCase {
    const char* stored;   // the value's text in the file
    std::optional<bool> reads;   // nullopt: the Default
};

const BoolCase kBoolCases[] = {
    {"1", true},       {"2", true},          {"-1", true},          {"$A", true},
    {"0x1F", true},    {" 1", true},         {"0", false},          {"$0", false},
    {"", std::nullopt}, {"true", std::nullopt}, {"yes", std::nullopt}, {"1x", std::nullopt},
    {"0x", std::nullopt}, {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
    {"2147483647", true}, {"-2147483648", true}, {"x10", true},     {"0X0", false},
    {"+-1", std::nullopt}, {"$", std::nullopt},  {"1.0", std::nullopt},
};

class ReadBoolTest : public IniTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(ReadBoolTest, ConvertsTheStoredText) {
    const BoolCase& c = GetParam();
    WriteRaw(Path("a.ini"), std::string("[Menu]\r\nInertia=") + c.stored + "\r\n");
    TIniFile ini(Path("a.ini"));
    for (bool def : {false, true}) {
        EXPECT_EQ(ini.ReadBool("Menu", "Inertia", def), c.reads.value_or(def))
            << "stored \"" << c.stored << "\", default " << def;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ReadBoolTest, ::testing::ValuesIn(kBoolCases));

TEST_F(IniTest, MissingKeySectionOrFileGiveTheDefault) {
    WriteRaw(Path("a.ini"), "[Menu]\r\nJump=1\r\n[Other]\r\nInertia=1\r\n");
    for (bool def : {false, true}) {
        EXPECT_EQ(TIniFile(Path("a.ini")).ReadBool("Menu", "Inertia", def), def);
        EXPECT_EQ(TIniFile(Path("a.ini")).ReadBool("Nothing", "Jump", def), def);
        EXPECT_EQ(TIniFile(Path("none.ini")).ReadBool("Menu", "Jump", def), def);
        EXPECT_EQ(TIniFile(dir + "\\nofolder\\a.ini").ReadBool("Menu", "Jump", def), def);
    }
}

TEST(StrToIntTest, AcceptsExactlyTheIntegerForms) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},           {"  42", 42},         {"+7", 7},          {"-7", -7},
        {"$ff", 255},       {"X1f", 31},          {"-$A", -10},       {"$7FFFFFFF", 2147483647},
        {"-2147483648", INT32_MIN}, {"$80000000", std::nullopt}, {"2147483648", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt}, {"-", std::nullopt}, {"1 ", std::nullopt},
        {"\t1", std::nullopt}, {"$g", std::nullopt}, {"0x1F", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.value) << "\"" << c.text << "\"";
}

}  // namespace
