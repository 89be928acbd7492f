// User waveform files: loading from the Patterns folder, the journal texts, slots, and hostile
// input.
#include "../core/RecordingJournal.h"
#include "../core/TempFolder.h"

#include "core/Factory.h"
#include "core/Folders.h"
#include "core/Substitutes.h"
#include "ecg/PatternCsv.h"
#include "ecg/PatternManager.h"
#include "ecg/Registration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

namespace {

// Records each item the manager hands over, in call order, so a test can compare the whole list at
// once. Clear empties it, so an entry added beforehand shows whether filling starts by clearing.
class TItems final : public IPatternItemList {
public:
    void Clear() override { Items.clear(); }
    void AddItem(const std::string& AName, int AValue) override { Items.emplace_back(AName, AValue); }
    std::vector<std::pair<std::string, int>> Items;
};

class PatternManager : public ::testing::Test {
protected:
    void SetUp() override {
        TFolders::SetArguments(std::vector<std::string>{"Datapath=" + Temp.Path()});
        // Read after SetArguments, so it names the Patterns folder under this test's own temporary
        // data path.
        Folder = TFolders::PatternsFolder();
    }
    // Finalizes, frees and clears the registry, then drops the arguments, so the next test
    // registers and loads from scratch.
    void TearDown() override {
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        TFolders::ResetArguments();
    }
    void Write(const std::string& AName, const std::string& AText) {
        // Binary mode keeps "\r\n" and any other bytes exactly as given. The temporary stream
        // closes at the end of the statement, before Start reads the folder.
        std::ofstream(Folder + "/" + AName, std::ios::binary) << AText;
    }
    // Builds the text of a pattern file: the pattern number, the slot, then ASamples values AFirst
    // + I * 0.001. For example, File(423, 0, 100) gives 0.5 up to 0.599, the Max checked below.
    static std::string File(int APattern, int ASlot, int ASamples, double AFirst = 0.5) {
        std::string S = std::to_string(APattern) + "\n" + std::to_string(ASlot) + "\n";
        for (int I = 0; I < ASamples; ++I)
            S += std::to_string(AFirst + I * 0.001) + "\n";
        return S;
    }
    // Runs the registry up to Initialize: the manager loads the folder.
    std::shared_ptr<IPatternManager> Start() {
        TKordavexFactory::AddInterface<TRecordingJournal, IJournal>();
        RegisterECGComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        // Kept as the concrete type so that Journalled can search its Lines.
        Journal = std::dynamic_pointer_cast<TRecordingJournal>(TKordavexFactory::GetInterface<IJournal>());
        TKordavexFactory::Initialize();
        return TKordavexFactory::GetInterface<IPatternManager>();
    }
    // Matches a whole journal line exactly, not part of one.
    bool Journalled(const std::string& ALine) const {
        return std::find(Journal->Lines.begin(), Journal->Lines.end(), ALine) != Journal->Lines.end();
    }

    TTempFolder Temp;
    std::string Folder;
    std::shared_ptr<TRecordingJournal> Journal;
};

TEST_F(PatternManager, LoadsCsvFilesIntoTheirSlots) {
    Write("first.csv", File(423, 0, 100));
    // Has a quoted number and slot, a non-number line, and a value wrapped in spaces that ends in
    // "\r\n". It is slot 2 with four samples.
    Write("second.csv", "\"423\"\n\"2\"\n\"1.5\"\n-2\nabc\n 3.25 \r\n");
    // Valid content but not a .csv file, so it must not appear in the list checked below.
    Write("ignored.txt", File(423, 1, 10));
    auto M = Start();
    ASSERT_TRUE(M);
    // No slot has been chosen yet, so slot 0 (first.csv) is active.
    const TECGStoredPatternNew* P = M->Pattern(423);
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->Count, 100);
    EXPECT_DOUBLE_EQ(P->Values[0], 0.5);
    EXPECT_DOUBLE_EQ(P->Min, 0.5);
    EXPECT_DOUBLE_EQ(P->Max, 0.599);
    M->SetActivePattern(423, 2);
    P = M->Pattern(423);
    ASSERT_EQ(P->Count, 4);
    EXPECT_EQ(P->Values[0], 1.5);
    EXPECT_EQ(P->Values[1], -2);
    EXPECT_EQ(P->Values[2], 0); // not a number
    EXPECT_EQ(P->Values[3], 3.25);
    // Min and Max span the stored values, including the 0 that "abc" became.
    EXPECT_EQ(P->Min, -2);
    EXPECT_EQ(P->Max, 3.25);
    // An empty active slot falls back to slot 0.
    M->SetActivePattern(423, 5);
    EXPECT_EQ(M->Pattern(423)->Count, 100);
    std::dynamic_pointer_cast<IReset>(M)->Reset();
    // Reset puts the active slot back to 0.
    EXPECT_EQ(M->GetActivePattern(423), 0);
    TItems Items;
    Items.Items.emplace_back("stale", 9);
    M->FillComboBoxes(Items, 423);
    // The list holds names without extension, with their slots, and the "stale" entry is gone.
    EXPECT_EQ(Items.Items, (std::vector<std::pair<std::string, int>>{{"first", 0}, {"second", 2}}));
    EXPECT_TRUE(Journalled("Loading: " + Folder + "/first.csv"));
    EXPECT_TRUE(Journalled("Pattern successfully loaded"));
    // A number with no loaded file gives no pattern.
    EXPECT_EQ(M->Pattern(1), nullptr);
}

// Each file breaks one rule, and the test checks that the matching text is journalled. Because
// none of them loads, pattern 423 stays empty and no success line appears.
TEST_F(PatternManager, RejectsFilesWithTheirJournalTexts) {
    struct {
        const char* Name;
        std::string Text;
        const char* Error;
    } Cases[] = {
        {"three.csv", "423\n0\n1.0\n", "Too few entries"},
        {"empty.csv", "", "Too few entries"},
        {"index.csv", File(422, 0, 10), "Unknown pattern index"},
        {"nan.csv", "nan\n0\n1\n2\n", "Unknown pattern index"},
        {"slot.csv", File(423, 10, 10), "Wrong pattern storage index"},
        {"negative.csv", File(423, -1, 10), "Wrong pattern storage index"},
        {"fraction.csv", "423\n1.5\n1\n2\n", "Wrong pattern storage index"},
    };
    for (auto& C : Cases)
        Write(C.Name, C.Text);
    auto M = Start();
    EXPECT_EQ(M->Pattern(423), nullptr);
    for (auto& C : Cases)
        EXPECT_TRUE(Journalled(C.Error)) << C.Name;
    EXPECT_FALSE(Journalled("Pattern successfully loaded"));
}

TEST_F(PatternManager, Reads500SamplesAtMostAndAFilledSlotKeepsItsFirstFile) {
    // a_long holds 600 samples in slot 3, and b_same_slot names the same slot.
    Write("a_long.csv", File(423, 3, 600));
    Write("b_same_slot.csv", File(423, 3, 20));
    auto M = Start();
    M->SetActivePattern(423, 3);
    const TECGStoredPatternNew* P = M->Pattern(423);
    ASSERT_NE(P, nullptr);
    // Only 500 of the 600 samples are kept, so Max is sample 499: 0.5 + 0.499 = 0.999.
    EXPECT_EQ(P->Count, 500);
    EXPECT_DOUBLE_EQ(P->Max, 0.5 + 499 * 0.001);
    TItems Items;
    M->FillComboBoxes(Items, 423);
    // The second file for slot 3 adds no entry.
    EXPECT_EQ(Items.Items, (std::vector<std::pair<std::string, int>>{{"a_long", 3}}));
}

TEST(PatternCsv, HostileInputIsRejectedOrReadSafely) {
    TPatternCsvData D;
    // Binary junk.
    std::mt19937 Rng(7);
    // A fixed seed gives the same 100000 bytes on each run. The test only checks that they are not
    // accepted.
    std::string Junk(100000, '\0');
    for (auto& C : Junk)
        C = static_cast<char>(Rng());
    TPatternCsvResult R = ParsePatternCsv(Junk, D);
    EXPECT_NE(R, pcOk);
    // A huge first line without end: read in bounded pieces, one line only.
    std::string Huge(20 * 1024 * 1024, '7');
    EXPECT_EQ(ParsePatternCsv(Huge, D), pcTooFewEntries);
    // Huge lines among valid ones count as lines that are not numbers.
    std::string Mixed = "423\n0\n" + std::string(1 << 20, '1') + "\n2\n";
    ASSERT_EQ(ParsePatternCsv(Mixed, D), pcOk);
    // The huge line reads as 0, followed by 2.
    EXPECT_EQ(D.Record.Count, 2);
    EXPECT_EQ(D.Record.Values[0], 0);
    EXPECT_EQ(D.Record.Values[1], 2);
    // Numbers that are not finite, and extreme ones.
    ASSERT_EQ(ParsePatternCsv("423\n0\ninf\n1e400\n-1e300\n", D), pcOk);
    // inf and 1e400 (beyond the range of double) become 0, while -1e300 is kept and is the
    // minimum.
    EXPECT_EQ(D.Record.Values[0], 0);
    EXPECT_EQ(D.Record.Values[1], 0);
    EXPECT_EQ(D.Record.Min, -1e300);
    // Quotes and surrounding spaces are stripped, a comma is not taken as a decimal point, and a
    // lone quote reads as 0.
    EXPECT_EQ(PatternCsvValue("\"  -0.25 \""), -0.25);
    EXPECT_EQ(PatternCsvValue("1,5"), 0);
    EXPECT_EQ(PatternCsvValue("\""), 0);
}

} // namespace
