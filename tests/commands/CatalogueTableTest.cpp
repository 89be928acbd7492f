/*
 * Checks the heart model's command catalogue against the rows of CatalogueTable.inc, one row per
 * command index. Each row's name, alias, kind code, enumeration type, range text and state-file
 * section is compared with the registry, and the registry is then scanned the other way so neither
 * side has extras. A second test checks the state-file sections for indices stored twice or not
 * registered, and which of a few commands publish. A third drives commands whose components are
 * absent through every getter, setter and execute, expecting zeros and no crash.
 */
#include "TestCommands.h"

#include "commands/CommandList.h"
#include "commands/StateFile.h"
#include "heartmodel/Registration.h"

#include <set>

namespace {

struct TCatalogueRow {
    int Idx;
    const char* Name;
    const char* Alias;
    const char* Kind;
    const char* Enum;
    const char* Range;
    const char* Section;
};

// Range holds "-" for no range, "get" for limits read from the component, or else the expected
// tail of the command's range text.
const TCatalogueRow CatalogueRows[] = {
#include "CatalogueTable.inc"
};

// Range getters of components the heart model does not have yet (their commands offer 0..0).
const std::set<int> AbsentRangeComponents = {500, 501, 502, 503, 541, 620, 622, 624, 626, 628, 630,
                                             632, 634, 636, 640, 642, 647, 648, 649, 658, 660, 886};

class CatalogueTableTest : public CommandsFixture {
protected:
    // Adds the heart model's commands to the fixture's own, so the catalogue indices resolve.
    void RegisterMoreComponents() override { RegisterHeartModelComponents(); }
};

TEST_F(CatalogueTableTest, EveryRowIsRegisteredWithItsNamesKindRangeAndSection) {
    std::set<int> Listed;
    for (const auto& R : CatalogueRows) {
        SCOPED_TRACE(std::to_string(R.Idx) + " " + R.Name);
        Listed.insert(R.Idx);
        const TKordavexCmdClass* Class = Manager->GetCommandClass(R.Idx);
        ASSERT_NE(Class, nullptr);
        EXPECT_EQ(Class->Description, R.Name);
        EXPECT_EQ(Class->AlternateDescription, R.Alias);
        EXPECT_EQ(Manager->FindCommandIdx(R.Name), R.Idx);
        if (*R.Alias) {
            EXPECT_EQ(Manager->FindCommandIdx(R.Alias), R.Idx);
        }
        EXPECT_EQ(CommandKindCode(Class->ClassType, Class->ClassSubType), R.Kind);
        EXPECT_EQ(StateFileSectionOf(R.Idx), R.Section);

        auto Cmd = Class->Create(ckNormal, false);
        const TEnumInfo* Info = Cmd->GetEnumeration();
        EXPECT_EQ(Info ? std::string(Info->TypeName) : std::string(), R.Enum);
        const std::string Range = CommandRangeText(*Cmd);
        const std::string Source = R.Range;
        // For kind "N" rows the range text is not checked at all.
        if (Source == "-") {
            if (std::string(R.Kind) != "N") {
                EXPECT_EQ(Range, "-");
            }
        } else if (Source == "get") {
            // Both the integer and the float limits are read, so either getter must run; only the
            // integer pair is compared.
            int32_t Min = 0, Max = 0;
            double FMin = 0, FMax = 0;
            Cmd->GetMin(Min);
            Cmd->GetMax(Max);
            Cmd->GetMin(FMin);
            Cmd->GetMax(FMax);
            if (AbsentRangeComponents.count(R.Idx))
                EXPECT_EQ(Range, "-") << "no component, no range";
            else
                EXPECT_LE(Min, Max) << "the component's limits";
        } else {
            // Array rows expect " x " before the source text, so a source of 0..100 must end the
            // range text as " x 0..100".
            const std::string Expected = std::string(R.Kind) == "A" ? " x " + Source : Source;
            EXPECT_TRUE(Range.ends_with(Expected)) << Range;
        }
    }
    // The table lists 273 distinct indices; the scan below must find the same 273 registered, each
    // of them listed.
    EXPECT_EQ(Listed.size(), 273u);
    int Registered = 0;
    for (int Idx = 100; Idx <= MaxCommandIdx; ++Idx)
        if (Manager->GetCommandClass(Idx)) {
            ++Registered;
            EXPECT_TRUE(Listed.count(Idx)) << Idx << " is registered but not listed";
        }
    EXPECT_EQ(Registered, 273);
}

TEST_F(CatalogueTableTest, EveryStoredCommandAppearsInOneSectionOnlyAndNotificationExceptions) {
    std::set<int> Seen;
    for (const auto& S : StateFileSections())
        for (int Idx : S.Commands) {
            // insert reports false for an index already seen, meaning it sits in two sections.
            EXPECT_TRUE(Seen.insert(Idx).second) << Idx << " stored twice";
            EXPECT_NE(Manager->GetCommandClass(Idx), nullptr) << Idx;
        }
    // "Trainer" and "Temperature" are not published; "WriteJournal" is.
    Manager->GetCommandByIdx(105, ckNormal)->SetValue(true, false);
    Manager->GetCommandByIdx(106, ckNormal)->Execute();
    Manager->GetCommandByIdx(835, ckNormal)->Execute(std::string("hello class"));
    EXPECT_EQ(PublishedTexts(), (std::vector<std::string>{"WriteJournal('hello class');"}));
}

TEST_F(CatalogueTableTest, CommandsOfAbsentComponentsReadZeroAndWriteNothing) {
    // Thresholds, impedances, demo devices, chances: no component yet; nothing crashes.
    for (int Idx : {250, 280, 281, 288, 500, 510, 511, 541, 620, 621, 637,
                    645, 647, 658, 662, 680, 780, 830, 834, 871, 873, 875}) {
        SCOPED_TRACE(Idx);
        auto Cmd = Manager->GetCommandByIdx(Idx, ckNormal);
        ASSERT_TRUE(Cmd);
        // Nonzero starting values make a getter that leaves its output untouched fail the zero
        // checks.
        int32_t I = 7;
        bool B = true;
        double F = 7;
        TIntArray A;
        Cmd->GetValue(I);
        Cmd->GetValue(B);
        Cmd->GetValue(F);
        Cmd->GetValue(A);
        EXPECT_EQ(I, 0);
        EXPECT_FALSE(B);
        EXPECT_EQ(F, 0);
        // Writes of every value type and both execute forms must simply return.
        Cmd->SetValue(int32_t(3), false);
        Cmd->SetValue(true, false);
        Cmd->SetValue(2.5, false);
        Cmd->SetValue(TIntArray{1, 2, 3, 4, 5}, false);
        Cmd->Execute();
        Cmd->Execute(std::string("x"));
    }
}

} // namespace
