/*
 * Commands 10 to 19 of the CommandsFixture model are saved into one ini section and loaded back.
 * Saving reads the model and writes one key per value, and one key per element for an array; it
 * publishes nothing. Loading applies every value as a ckState command, which publishes it and
 * journals it under STATE. A key that is missing or unreadable keeps the current value and applies
 * it again. Every test works in its own temporary folder, created fresh in SetUp and removed in
 * TearDown.
 */
#include "TestCommands.h"
#include "TestLocale.h"

#include "commands/IniFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class StateFileEntryTest : public CommandsFixture {
protected:
    fs::path Folder;
    void SetUp() override {
        CommandsFixture::SetUp();
        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's folders.
        Folder =
            fs::temp_directory_path() / ("kx-state-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Folder);
        fs::create_directories(Folder);
    }
    void TearDown() override {
        fs::remove_all(Folder);
        CommandsFixture::TearDown();
    }
    static std::string ReadAll(const fs::path& P) {
        std::ifstream In(P, std::ios::binary);
        std::ostringstream S;
        S << In.rdbuf();
        return S.str();
    }
    void SaveAll(TCustomIniFile& AIni) {
        for (int Idx = 10; Idx <= 19; ++Idx)
            Manager->SaveStateFile(Idx, AIni, "Test");
    }
    void LoadAll(TCustomIniFile& AIni) {
        for (int Idx = 10; Idx <= 19; ++Idx)
            Manager->LoadStateFile(Idx, AIni, "Test");
    }
};

TEST_F(StateFileEntryTest, EveryValueKindIsSavedUnderItsName) {
    Model().Rate = 75;
    Model().Chances = {50, 20, 10, 15, 5};
    Model().Device = dtQuadripolar;
    Model().Switch = true;
    Model().ActionActive = true;
    TMemIniFile Ini(Folder / "s.dat");
    SaveAll(Ini);
    // UpdateFile writes the in-memory ini to disk so that ReadAll sees the saved text.
    Ini.UpdateFile();
    // The exact text fixes the command order, the float with a point, the enumeration by member
    // name and bools as digits.
    EXPECT_EQ(ReadAll(Folder / "s.dat"),
              "[Test]\n"
              "TestRate=75\n"
              "TestGain=1.5\n"
              "TestChances0=50\nTestChances1=20\nTestChances2=10\nTestChances3=15\n"
              "TestChances4=5\n"
              "TestDevice=dtQuadripolar\n"
              "TestMessage=0\n"
              "TestPremature=0\n"
              "TestPrematureContinuous=0\n"
              "TestSwitch=1\n"
              "TestAction=1\n");
    EXPECT_TRUE(Published.empty()) << "saving reads only";
}

TEST_F(StateFileEntryTest, LoadingAppliesEveryValueWithTheStateKind) {
    TMemIniFile Ini(Folder / "l.dat");
    Ini.SetText("[Test]\nTestRate=80\nTestGain=3.25\nTestChances0=1\nTestChances1=2\nTestChances2=3\n"
                "TestChances3=4\nTestChances4=90\nTestDevice=dtCSP\nTestSwitch=1\nTestAction=0\n");
    LoadAll(Ini);
    EXPECT_EQ(Model().Rate, 80);
    EXPECT_EQ(Model().Gain, 3.25);
    EXPECT_EQ(Model().Chances, (TIntArray{1, 2, 3, 4, 90}));
    EXPECT_EQ(Model().Device, dtCSP);
    EXPECT_TRUE(Model().Switch);
    // TestAction=0 means the action is not run, and it is absent from the published lines.
    EXPECT_EQ(Model().ActionRuns, 0) << "an inactive action is not run";
    for (const auto& P : Published)
        EXPECT_EQ(P.CommandKind, ckState) << P.Text;
    EXPECT_EQ(PublishedTexts(),
              (std::vector<std::string>{"Set_TestRate(80);", "Set_TestGain(3.25);",
                                        "Set_TestChances(1, 2, 3, 4, 90);", "Set_TestDevice(dtCSP);",
                                        "Set_TestSwitch(True);"}));
    auto Journal = JournalCommands();
    // There is one journal line per published command, tagged STATE.
    ASSERT_EQ(Journal.size(), 5u);
    EXPECT_EQ(Journal[1], JournalLine("STATE", "Set_TestGain(3.25);"));
}

TEST_F(StateFileEntryTest, MissingKeysKeepTheCurrentValueAndReapplyIt) {
    Model().Rate = 66;
    Model().Gain = 0.75;
    Model().Device = dtSICD;
    TMemIniFile Ini(Folder / "empty.dat");
    Ini.SetText("[Test]\n");
    LoadAll(Ini);
    EXPECT_EQ(Model().Rate, 66);
    EXPECT_EQ(Model().Gain, 0.75);
    EXPECT_EQ(Model().Device, dtSICD);
    EXPECT_EQ(Model().Chances, (TIntArray{10, 20, 30, 40, 0}));
    // Rate was unchanged, yet its setter ran once, because a missing key still re-applies the
    // current value.
    EXPECT_EQ(Model().SetRateCalls, 1) << "re-applied with OnlyIfChanged False";
    EXPECT_EQ(PublishedTexts().front(), "Set_TestRate(66);");
}

TEST_F(StateFileEntryTest, ArrayEntriesMissingFromTheFileKeepTheirValues) {
    TMemIniFile Ini(Folder / "a.dat");
    // Two of five elements, plus an element beyond the array that is not read.
    Ini.SetText("[Test]\nTestChances0=1\nTestChances1=2\nTestChances3=junk\nTestChances7=99\n");
    Manager->LoadStateFile(12, Ini, "Test");
    // Elements 2 to 4 keep 30, 40 and 0: the unread 2 and 4, and the unparsable 3.
    EXPECT_EQ(Model().Chances, (TIntArray{1, 2, 30, 40, 0}));
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestChances(1, 2, 30, 40, 0);"}));
}

// A member name matches whatever its case, an ordinal is accepted as is, and 42, which names no
// member, is applied and published as a number.
TEST_F(StateFileEntryTest, EnumerationsByMemberNameOrOrdinal) {
    struct TCase {
        const char* Entry;
        int32_t Expected;
        const char* Line;
    } Cases[] = {
        {"dtBiventricular", dtBiventricular, "Set_TestDevice(dtBiventricular);"},
        {"DTcsp", dtCSP, "Set_TestDevice(dtCSP);"},
        {"2", dtQuadripolar, "Set_TestDevice(dtQuadripolar);"},
        {"42", 42, "Set_TestDevice(42);"},
        {"nonsense", dtSICD, "Set_TestDevice(dtSICD);"}, // neither: the current value stays
        {nullptr, dtSICD, "Set_TestDevice(dtSICD);"},    // missing: the current value stays
    };
    for (const auto& C : Cases) {
        Model().Device = dtSICD;
        Published.clear();
        TMemIniFile Ini(Folder / "e.dat");
        if (C.Entry) Ini.WriteString("Test", "TestDevice", C.Entry);
        Manager->LoadStateFile(13, Ini, "Test");
        EXPECT_EQ(Model().Device, C.Expected) << (C.Entry ? C.Entry : "(missing)");
        EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{C.Line}));
    }
}

TEST_F(StateFileEntryTest, NoCommandOrNoSectionDoesNothing) {
    TMemIniFile Ini(Folder / "n.dat");
    Ini.SetText("[Test]\nTestRate=90\n");
    // An empty section, the unknown index 98 and the control command 14 all do nothing. Rate keeps
    // the fixture's 60, and the ini text is unchanged.
    Manager->LoadStateFile(10, Ini, "");
    Manager->LoadStateFile(98, Ini, "Test");
    Manager->SaveStateFile(10, Ini, "");
    Manager->SaveStateFile(98, Ini, "Test");
    Manager->SaveStateFile(14, Ini, "Test"); // a control command has no value
    EXPECT_EQ(Model().Rate, 60);
    EXPECT_EQ(Ini.GetText(), "[Test]\nTestRate=90\n");
    EXPECT_TRUE(Published.empty());
}

TEST_F(StateFileEntryTest, FloatsInTheFileAndTheJournalUseAPointUnderEveryLocale) {
    // Under a comma locale, saving, loading, publishing and journalling still write 2.5 with a
    // point.
    KX_WITH_COMMA_LOCALE(Locale);
    Model().Gain = 2.5;
    TMemIniFile Ini(Folder / "f.dat");
    Manager->SaveStateFile(11, Ini, "Test");
    EXPECT_EQ(Ini.ReadString("Test", "TestGain", ""), "2.5");
    Model().Gain = 0;
    Manager->LoadStateFile(11, Ini, "Test");
    EXPECT_EQ(Model().Gain, 2.5);
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"Set_TestGain(2.5);"}));
    EXPECT_EQ(JournalCommands(), (std::vector<std::string>{JournalLine("STATE", "Set_TestGain(2.5);")}));
}

} // namespace
