/*
 * Checks TMemIniFile, which holds a key file in memory, answers typed Read and Write calls, and
 * saves with UpdateFile. Each test gets its own empty folder under the temporary directory,
 * removed afterwards. The tests fix value parsing and fallback to defaults, case-insensitive
 * names, saves that keep order and foreign keys, failures that leave old files intact, handling of
 * links and permissions, cleanup of stale temporary files, integer parsing that cannot overflow,
 * and floats that do not depend on the locale.
 */
#include "TestLocale.h"

#include "commands/IniFile.h"
#include "core/KordavexError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class IniFileTest : public ::testing::Test {
protected:
    fs::path Folder;
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests apart. Removing the
        // folder first clears whatever an aborted earlier run left.
        Folder =
            fs::temp_directory_path() / ("kx-ini-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override { fs::remove_all(Folder); }

    // Binary mode returns the bytes exactly as stored, so tests can check line endings and the
    // byte-order mark.
    static std::string ReadAll(const fs::path& P) {
        std::ifstream In(P, std::ios::binary);
        std::ostringstream S;
        S << In.rdbuf();
        return S.str();
    }
    static void WriteAll(const fs::path& P, const std::string& AText) {
        std::ofstream Out(P, std::ios::binary);
        Out << AText;
    }
};

TEST_F(IniFileTest, ReadsParseOrFallBackToTheDefault) {
    TMemIniFile Ini(Folder / "values.ini");
    // SetText replaces the content from a string, so parsing is tested without a file on disk.
    Ini.SetText(
        "[S]\n"
        "One=1\nZero=0\nTwo=2\nWordTrue=TRUE\nWordFalse=false\nYes=yes\n"
        "Dec=42\nSpaced=  -7  \nHexDollar=$1F\nHexC=0x1f\nBig=99999999999\nMin=-2147483648\nJunk=12abc\n"
        "Empty=\nPoint=1.25\nExp=2.5e3\nComma=1,25\nNan=nan\n");
    struct TBoolCase {
        const char* Key;
        bool Default, Expected;
    } Bools[] = {{"One", false, true},      {"Zero", true, false},      {"Two", false, true},
                 {"WordTrue", false, true}, {"WordFalse", true, false}, {"Yes", true, true},
                 {"Yes", false, false},     {"Missing", true, true},    {"Empty", true, true}};
    // Any nonzero number reads as true, and the words true and false are accepted in any case. yes
    // is not recognised and an empty value counts as absent, so both fall back to the default.
    for (const auto& C : Bools)
        EXPECT_EQ(Ini.ReadBool("S", C.Key, C.Default), C.Expected) << C.Key;

    struct TIntCase {
        const char* Key;
        int32_t Expected;
    } Ints[] = {{"Dec", 42},  {"Spaced", -7}, {"HexDollar", 31}, {"HexC", 31},       {"Big", -1},
                {"Junk", -1}, {"Empty", -1},  {"Point", -1},     {"Min", INT32_MIN}, {"Missing", -1}};
    // Surrounding spaces are allowed, and hex may use $ or 0x ($1F is 31). Anything that is not a
    // whole 32-bit number, such as 99999999999, 12abc or 1.25, gives the default.
    for (const auto& C : Ints)
        EXPECT_EQ(Ini.ReadInteger("S", C.Key, -1), C.Expected) << C.Key;

    struct TFloatCase {
        const char* Key;
        double Expected;
    } Floats[] = {{"Point", 1.25}, {"Exp", 2500}, {"Dec", 42},    {"Comma", 1.25},
                  {"Nan", -1},     {"Junk", -1},  {"Missing", -1}};
    // A point, an exponent, a whole number and a decimal comma all read as floats. nan and
    // trailing junk give the default.
    for (const auto& C : Floats)
        EXPECT_EQ(Ini.ReadFloat("S", C.Key, -1), C.Expected) << C.Key;

    EXPECT_EQ(Ini.ReadString("S", "Missing", "xxx"), "xxx");
    // ReadString returns an empty value as empty text, while ReadBool and ReadInteger treat it as
    // missing.
    EXPECT_EQ(Ini.ReadString("S", "Empty", "xxx"), "");
}

TEST_F(IniFileTest, NamesIgnoreCase) {
    TMemIniFile Ini(Folder / "case.ini");
    Ini.WriteInteger("Rates", "SinusRate", 70);
    // Names match regardless of case. Writing under another spelling replaces the existing key
    // instead of adding a second one.
    EXPECT_EQ(Ini.ReadInteger("RATES", "sinusrate", 0), 70);
    Ini.WriteInteger("rates", "SINUSRATE", 71);
    EXPECT_EQ(Ini.ReadSection("Rates").size(), 1u);
    EXPECT_EQ(Ini.ReadInteger("Rates", "SinusRate", 0), 71);
    EXPECT_TRUE(Ini.SectionExists("RaTeS"));
    EXPECT_TRUE(Ini.ValueExists("rates", "sinusRATE"));
    EXPECT_FALSE(Ini.ValueExists("rates", "other"));
}

TEST_F(IniFileTest, SavingKeepsForeignKeysAndOrderAndWritesNoByteOrderMark) {
    fs::path File = Folder / "state.dat";
    // An existing file with a byte-order mark, a comment and a key the program does not write.
    WriteAll(File, "\xEF\xBB\xBF; trainer notes\n[Common]\nVersion=3\nAuthor=Anna\n[Rates]\nSinusRate=60\n");
    {
        TMemIniFile Ini(File);
        EXPECT_EQ(Ini.ReadString("Common", "Version", ""), "3");
        Ini.WriteString("Common", "Version", "4");
        Ini.WriteBool("Common", "Trainer", true);
        Ini.WriteInteger("Rates", "SinusRate", 75);
        Ini.WriteString("Settings", "DeviceType", "dtBiventricular");
        // UpdateFile writes the whole content back to the path given at construction.
        Ini.UpdateFile();
    }
    std::string Text = ReadAll(File);
    // The byte-order mark is read past but never written back.
    EXPECT_FALSE(Text.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(Text.find("; trainer notes"), std::string::npos);
    // A changed key keeps its place, a key the program never writes survives, and a new key goes
    // to the end of its section. true is saved as 1.
    EXPECT_NE(Text.find("[Common]\nVersion=4\nAuthor=Anna\nTrainer=1\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("SinusRate=75\n"), std::string::npos) << Text;
    EXPECT_NE(Text.find("DeviceType=dtBiventricular\n"), std::string::npos) << Text;
    // New sections are appended after the existing ones.
    EXPECT_LT(Text.find("[Rates]"), Text.find("[Settings]"));

    TMemIniFile Again(File);
    EXPECT_EQ(Again.ReadSections(), (std::vector<std::string>{"Common", "Rates", "Settings"}));
    EXPECT_EQ(Again.ReadSection("Common"), (std::vector<std::string>{"Version", "Author", "Trainer"}));
    EXPECT_TRUE(Again.ReadBool("Common", "Trainer", false));
}

TEST_F(IniFileTest, DeleteAndEraseSection) {
    TMemIniFile Ini(Folder / "d.ini");
    Ini.SetText("[A]\nX=1\nY=2\n[B]\nZ=3\n");
    Ini.DeleteKey("a", "x");
    EXPECT_FALSE(Ini.ValueExists("A", "X"));
    EXPECT_TRUE(Ini.ValueExists("A", "Y"));
    Ini.EraseSection("b");
    EXPECT_FALSE(Ini.SectionExists("B"));
}

TEST_F(IniFileTest, FileErrorsRaiseAndLoseNothing) {
    // A folder where a file is expected cannot be read.
    EXPECT_THROW(TMemIniFile Ini(Folder), EKordavexError);

    // An unwritable target: the error is raised and no half-written file appears.
    fs::path Missing = Folder / "no-such-folder" / "x.ini";
    // Constructing on a path whose folder does not exist succeeds with empty content; only saving
    // reports the problem.
    TMemIniFile Ini(Missing);
    Ini.WriteInteger("A", "B", 1);
    EXPECT_THROW(Ini.UpdateFile(), EKordavexError);
    EXPECT_FALSE(fs::exists(Missing));

    // A failed save over an existing file leaves the old content in place.
    fs::path File = Folder / "keep.ini";
    WriteAll(File, "[A]\nB=1\n");
    TMemIniFile Keep(File);
    Keep.WriteInteger("A", "B", 2);
    // Because / binds tighter than +=, this builds keep.ini.tmp followed by this process's id. The
    // directory occupies the name the save's temporary file would take, which makes the save fail.
    fs::create_directory(Folder / "keep.ini.tmp" += std::to_string(::getpid()));
    EXPECT_THROW(Keep.UpdateFile(), EKordavexError);
    EXPECT_EQ(ReadAll(File), "[A]\nB=1\n");
}

// Saving writes through a link to its target (the link stays), keeps the target's mode, refuses
// a file nobody may write, and clears temporary files that a crashed save of ours left.
TEST_F(IniFileTest, SavingKeepsLinksModesAndReadOnlyFilesAndClearsStaleTemporaries) {
    fs::create_directories(Folder / "real");
    const fs::path Target = Folder / "real" / "scenario.dat";
    WriteAll(Target, "[A]\nB=1\n");
    // The save must carry this mode over to whatever file ends up at the target.
    fs::permissions(Target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path Link = Folder / "link.dat";
    // The link's target is relative, so it resolves against the link's own folder.
    fs::create_symlink(fs::path("real") / "scenario.dat", Link);
    // A leftover of a process that is gone (pid numbers stop far below this one), one of a live
    // process (ours: a save under way), and a file of someone else's naming.
    const fs::path Stale = Folder / "real" / "scenario.dat.tmp999999999";
    // The parent's id names a process that is certainly running while this test runs.
    const fs::path Live = Folder / "real" / ("scenario.dat.tmp" + std::to_string(::getppid()));
    const fs::path Foreign = Folder / "real" / "scenario.dat.tmpx";
    for (const auto& P : {Stale, Live, Foreign})
        WriteAll(P, "old");
    {
        TMemIniFile Ini(Link);
        EXPECT_EQ(Ini.ReadInteger("A", "B", 0), 1);
        Ini.WriteInteger("A", "B", 2);
        Ini.UpdateFile();
    }
    // The link itself survives and the new content lands in its target.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Link)));
    EXPECT_EQ(ReadAll(Target), "[A]\nB=2\n");
    EXPECT_EQ(fs::status(Target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Only the leftover whose pid names no running process is removed; the live one and the
    // foreign name stay.
    EXPECT_FALSE(fs::exists(Stale));
    EXPECT_TRUE(fs::exists(Live));
    EXPECT_TRUE(fs::exists(Foreign));

    // A dangling link: the new file appears at the link's target.
    const fs::path Dangling = Folder / "dangling.dat";
    // This link's target does not exist yet.
    fs::create_symlink(fs::path("real") / "new.dat", Dangling);
    TMemIniFile New(Dangling);
    New.WriteInteger("A", "B", 3);
    New.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Dangling)));
    EXPECT_EQ(ReadAll(Folder / "real" / "new.dat"), "[A]\nB=3\n");

    // A read-only file stays as it was, also for a user whose rights would allow replacing it.
    const fs::path ReadOnly = Folder / "readonly.dat";
    WriteAll(ReadOnly, "[A]\nB=1\n");
    // No one has write permission. A user who owns the folder could still replace the file by
    // renaming a new one over it, and the save must refuse to do so.
    fs::permissions(ReadOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TMemIniFile Ro(ReadOnly);
    Ro.WriteInteger("A", "B", 5);
    try {
        Ro.UpdateFile();
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EKordavexError& E) {
        // The message quotes the path exactly as it was given.
        EXPECT_EQ(std::string(E.what()),
                  "Cannot write file \"" + ReadOnly.string() + "\": the file is read-only");
    }
    EXPECT_EQ(ReadAll(ReadOnly), "[A]\nB=1\n");
}

TEST_F(IniFileTest, IntegersOutsideThirtyTwoBitsNeverOverflow) {
    struct TCase {
        const char* Text;
        bool Ok;
        int32_t Value;
    } Cases[] = {{"-9223372036854775808", false, 0},  {"9223372036854775808", false, 0},
                 {"-18446744073709551615", false, 0}, {"18446744073709551616", false, 0},
                 {"-2147483648", true, INT32_MIN},    {"-2147483649", false, 0},
                 {"2147483647", true, INT32_MAX},     {"$80000000", false, 0}};
    for (const auto& C : Cases) {
        int32_t V = 0;
        // Text out of range fails instead of wrapping. The 64-bit limits and anything beyond fail,
        // the exact 32-bit limits pass, and $80000000, which is 2147483648, is one past INT32_MAX.
        EXPECT_EQ(TMemIniFile::TryTextToInteger(C.Text, V), C.Ok) << C.Text;
        if (C.Ok) {
            EXPECT_EQ(V, C.Value) << C.Text;
        }
    }
}

TEST_F(IniFileTest, FloatsUseADecimalPointUnderEveryNumberFormat) {
    {
        TMemIniFile Ini(Folder / "c.ini");
        // This block runs under the default locale, as a baseline for the comma-locale part below.
        Ini.WriteFloat("S", "Gain", 2.5);
        EXPECT_EQ(Ini.ReadString("S", "Gain", ""), "2.5");
    }
    KX_WITH_COMMA_LOCALE(Locale);
    TMemIniFile Ini(Folder / "de.ini");
    Ini.WriteFloat("S", "Gain", 2.5);
    Ini.WriteFloat("S", "Third", 1.0 / 3.0);
    EXPECT_EQ(Ini.ReadString("S", "Gain", ""), "2.5");
    // Floats are stored with 15 significant digits, one fewer than the 16 that command lines use
    // for 1/3.
    EXPECT_EQ(Ini.ReadString("S", "Third", ""), "0.333333333333333");
    EXPECT_EQ(Ini.ReadFloat("S", "Gain", 0), 2.5);
    // A file written with a point or with a decimal comma reads.
    Ini.WriteString("S", "Old", "0.75");
    EXPECT_EQ(Ini.ReadFloat("S", "Old", 0), 0.75);
    Ini.WriteString("S", "Comma", "0,75");
    // Under the comma locale, 0,75 reads back as 0.75 just as 0.75 does.
    EXPECT_EQ(Ini.ReadFloat("S", "Comma", 0), 0.75);
}

} // namespace
