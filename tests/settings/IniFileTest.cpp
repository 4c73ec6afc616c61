// The settings file as the profile functions keep it: what is read, what a
// write changes and what it leaves alone, and writes that cannot be made.
#include <string>

#include "IniPlace.h"
#include "runtime/IniFiles.h"
#include "runtime/SysUtils.h"

namespace {

// The object is made and destroyed without a write; neither step may create the file.
TEST_F(IniTest, CreatingIsNotTouching) {
    { TIniFile ini(Path("a.ini")); }
    EXPECT_FALSE(Exists(Path("a.ini")));
}

TEST_F(IniTest, WhatIsWrittenReadsBack) {
    TIniFile ini(Path("a.ini"));
    for (bool value : {true, false, true}) {
        ini.WriteBool("Menu", "Saver", value);
        // The default passed is the opposite of what was written, so a read that missed the key
        // would return the wrong value and fail.
        EXPECT_EQ(ini.ReadBool("Menu", "Saver", !value), value);
    }
    ini.WriteString("Text", "Name", "a b");
    EXPECT_EQ(ini.ReadString("Text", "Name", "-"), "a b");
    ini.WriteInteger("Text", "Count", -12);
    EXPECT_EQ(ini.ReadInteger("Text", "Count", 0), -12);
}

TEST_F(IniTest, FirstWritesCreateTheSectionAndKeysInOrder) {
    {
        TIniFile ini(Path("PointrixSetting.ini"));
        ini.WriteBool("Menu", "Inertia", false);
        ini.WriteBool("Menu", "Jump", true);
        ini.WriteBool("Menu", "Saver", true);
    }
    // Booleans are stored as 1 and 0, and new keys follow one another in the order of their first
    // write.
    EXPECT_EQ(ReadRaw(Path("PointrixSetting.ini")), "[Menu]\r\nInertia=0\r\nJump=1\r\nSaver=1\r\n");
}

TEST_F(IniTest, AWriteKeepsOtherKeysCommentsAndOrder) {
    // Inertia stands only under [Tail], so a search that ran past the end of [Menu] would change
    // the wrong line.
    WriteRaw(Path("a.ini"),
             "; kept by hand\r\n"
             "[Other]\r\n"
             "Colour=blue\r\n"
             "[Menu]\r\n"
             "Saver=1\r\n"
             "; about Extra\r\n"
             "Extra=keep me\r\n"
             "[Tail]\r\n"
             "Inertia=1\r\n");
    {
        TIniFile ini(Path("a.ini"));
        ini.WriteBool("Menu", "Saver", false);
        // The key is missing from [Menu], so it is added after that section's last line and before
        // [Tail], whose own Inertia stays as it was.
        ini.WriteBool("Menu", "Inertia", true);
    }
    EXPECT_EQ(ReadRaw(Path("a.ini")),
              "; kept by hand\r\n"
              "[Other]\r\n"
              "Colour=blue\r\n"
              "[Menu]\r\n"
              "Saver=0\r\n"
              "; about Extra\r\n"
              "Extra=keep me\r\n"
              "Inertia=1\r\n"
              "[Tail]\r\n"
              "Inertia=1\r\n");
}

// A write that changes the file writes all of it out again in the system's
// own form: blanks around names and values gone, no blank lines, CR LF.
TEST_F(IniTest, AChangingWriteRewritesTheFileInItsOwnForm) {
    // The less obvious rows: a line with no name ("=x") and comments survive, the latter trimmed.
    // Of two sections whose names differ only in case, the first takes the write. "[Menu" without
    // its closing bracket is no section, so the Key below it is not found and a new [Menu] is
    // added at the end.
    const struct {
        const char* before;
        const char* after;   // after Menu/Key=0
    } cases[] = {
        {"  [ Menu ]  \n  Key = 1 \nOther\t=\t2\t\n\n\n[B]\nx=1",
         "[Menu]\r\nKey=0\r\nOther=2\r\n[B]\r\nx=1\r\n"},
        {"lead=1\r\n\r\n[Menu]\r\nKey=1\r\n\r\n", "lead=1\r\n[Menu]\r\nKey=0\r\n"},
        {"[Menu]\r\n=x\r\n;c\r\n  ; d \r\nKey = \"q\" \r\n", "[Menu]\r\n=x\r\n;c\r\n; d\r\nKey=0\r\n"},
        {"[Menu]\r\nKey=1\r\n[menu]\r\nZ=1\r\n", "[Menu]\r\nKey=0\r\n[menu]\r\nZ=1\r\n"},
        {"[Menu\r\nKey=1\r\n[A]]\r\nK=1\r\n", "[Menu\r\nKey=1\r\n[A]]\r\nK=1\r\n[Menu]\r\nKey=0\r\n"},
        // The same value again changes nothing, and the file keeps its bytes.
        {"[Menu]\r\nKey = 0\r\n\r\n[B]\n", "[Menu]\r\nKey = 0\r\n\r\n[B]\n"},
    };
    for (const auto& c : cases) {
        WriteRaw(Path("w.ini"), c.before);
        // The temporary object is gone at the end of this statement, before the bytes are
        // compared.
        TIniFile(Path("w.ini")).WriteString("Menu", "Key", "0");
        EXPECT_EQ(ReadRaw(Path("w.ini")), c.after) << c.before;
    }
}

// A file saved by an editor with a byte-order mark is read in its encoding
// and written back in it.
TEST_F(IniTest, AFileWithAByteOrderMarkKeepsItsEncoding) {
    // Builds UTF-16 little-endian text: the mark FF FE, then each ASCII character followed by a
    // zero byte, so "K" becomes 4B 00. It works for ASCII only.
    const auto utf16 = [](const char* ascii) {
        std::string out = "\xFF\xFE";
        for (const char* p = ascii; *p; ++p) out += std::string{*p, '\0'};
        return out;
    };
    const struct {
        // These are strings and not character pointers because the UTF-16 text contains zero
        // bytes, where a pointer's text would end.
        std::string before, after;
    } cases[] = {
        {"\xEF\xBB\xBF[Menu]\r\nKey=1\r\nName=\xE8\xA8\xAD\r\n",
         "\xEF\xBB\xBF[Menu]\r\nKey=0\r\nName=\xE8\xA8\xAD\r\n"},
        {utf16("[Menu]\r\nKey=1\r\n"), utf16("[Menu]\r\nKey=0\r\n")},
    };
    for (const auto& c : cases) {
        WriteRaw(Path("bom.ini"), c.before);
        TIniFile ini(Path("bom.ini"));
        // The default is false, so true proves that the section was found although the mark stands
        // right before it.
        EXPECT_TRUE(ini.ReadBool("Menu", "Key", false));
        ini.WriteBool("Menu", "Key", false);
        EXPECT_EQ(ReadRaw(Path("bom.ini")), c.after);
    }
    // The loop left the UTF-16 file in place, so the UTF-8 one is written again. Its three-byte
    // character must come back as the same three bytes.
    WriteRaw(Path("bom.ini"), cases[0].before);
    EXPECT_EQ(TIniFile(Path("bom.ini")).ReadString("Menu", "Name", "-"), "\xE8\xA8\xAD");
}

TEST_F(IniTest, WrittenValuesLoseTheirBlanksAndKeepTheirQuotes) {
    TIniFile ini(Path("a.ini"));
    ini.WriteString("Menu", "Padded", " padded ");
    ini.WriteString("Menu", "Quoted", "\"q\"");
    // Blanks are dropped on writing, while quotes go into the file as given.
    EXPECT_EQ(ReadRaw(Path("a.ini")), "[Menu]\r\nPadded=padded\r\nQuoted=\"q\"\r\n");
    // Reading takes off the enclosing pair of quotes, so a quoted value does not read back exactly
    // as it was written.
    EXPECT_EQ(ini.ReadString("Menu", "Quoted", "-"), "q");
}

TEST_F(IniTest, AMissingSectionGoesAtTheEnd) {
    WriteRaw(Path("a.ini"), "[Other]\r\nA=1\r\n");
    TIniFile(Path("a.ini")).WriteBool("Menu", "Jump", true);
    EXPECT_EQ(ReadRaw(Path("a.ini")), "[Other]\r\nA=1\r\n[Menu]\r\nJump=1\r\n");
}

TEST_F(IniTest, NamesMatchWithoutRegardToCase) {
    WriteRaw(Path("a.ini"), "[menu]\r\ninertia=1\r\n");
    TIniFile ini(Path("a.ini"));
    EXPECT_TRUE(ini.ReadBool("MENU", "Inertia", false));
    ini.WriteBool("Menu", "INERTIA", false);
    // The spelling already in the file wins: only the value changes, and no second section or key
    // is added.
    EXPECT_EQ(ReadRaw(Path("a.ini")), "[menu]\r\ninertia=0\r\n");
}

// How the profile functions read a hand-written line.
TEST_F(IniTest, ReadsValuesAsTheSystemDoes) {
    // The rows show the limits of the clean-up. Quotes go only as a matching pair, so "1' stays
    // whole. A semicolon after a value is part of it, while one at the start of the line hides the
    // key. The first of two equal keys counts. "Key=" gives an empty string, but "Key" without the
    // sign counts as missing and gives the default.
    const struct {
        const char* file;
        const char* reads;   // ReadString with the default "-"
    } cases[] = {
        {"[Menu]\r\nKey = 1 \r\n", "1"},
        {"[Menu]\r\nKey=\t1\t\r\n", "1"},
        {"[ Menu ]\r\nKey=1\r\n", "1"},
        {"  [Menu]\r\n  Key=1\r\n", "1"},
        {"[Menu]\r\nKey=\"a b\"\r\n", "a b"},
        {"[Menu]\r\nKey='1'\r\n", "1"},
        {"[Menu]\r\nKey=\"1'\r\n", "\"1'"},
        {"[Menu]\r\nKey=1 ; a note\r\n", "1 ; a note"},
        {"[Menu]\r\nKey=1\r\nKey=2\r\n", "1"},
        {"[Menu]\r\nKey=\r\n", ""},
        {"[Menu]\r\nKey\r\n", "-"},
        {"[Menu]\r\n;Key=1\r\n", "-"},
        {"[Menu]\nKey=1\n", "1"},
        {"[Menu]\r\nKey=1", "1"},
        {"[Other]\r\nKey=1\r\n[Menu]\r\n", "-"},
    };
    for (const auto& c : cases) {
        WriteRaw(Path("read.ini"), c.file);
        // A new object for each row, made after the file was replaced, so nothing from the row
        // before can be read.
        EXPECT_EQ(TIniFile(Path("read.ini")).ReadString("Menu", "Key", "-"), c.reads) << c.file;
    }
}

TEST_F(IniTest, AFolderNameOutsideTheCodePageWorks) {
    // The name mixes Japanese with a letter the Japanese code page lacks, so a path converted to
    // that page would not find the folder.
    MakeDir(Path("設定 ü"));
    const std::string file = Path("設定 ü\\a.ini");
    TIniFile ini(file);
    ini.WriteBool("Menu", "Jump", true);
    EXPECT_TRUE(ini.ReadBool("Menu", "Jump", false));
    EXPECT_EQ(ReadRaw(file), "[Menu]\r\nJump=1\r\n");
}

// The failure text carries the path as the file object has it.
void ExpectWriteFails(TIniFile& ini) {
    try {
        ini.WriteBool("Menu", "Inertia", true);
        // Records the failure without leaving the caller, whose remaining checks still run.
        ADD_FAILURE() << "the write to \"" << ini.FileName() << "\" succeeded";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), ini.FileName() + " に書き込めません");
    }
}

TEST_F(IniTest, AWriteIntoAFolderFails) {
    // A folder takes the file's name, so the file can be neither opened nor created.
    MakeDir(Path("a.ini"));
    TIniFile ini(Path("a.ini"));
    ExpectWriteFails(ini);
    // Reading is more lenient than writing: it raises nothing and returns the default.
    EXPECT_FALSE(ini.ReadBool("Menu", "Inertia", false));
}

TEST_F(IniTest, AWriteIntoAMissingFolderFails) {
    TIniFile ini(Path("none\\a.ini"));
    ExpectWriteFails(ini);
    // The failed write must not have made the missing folder on its way.
    EXPECT_FALSE(Exists(Path("none")));
}

TEST_F(IniTest, AWriteToTheBareFolderFails) {
    // The path ends in a backslash and names no file; the message still has to repeat it
    // unchanged.
    TIniFile ini(dir + "\\");
    ExpectWriteFails(ini);
}

}  // namespace
