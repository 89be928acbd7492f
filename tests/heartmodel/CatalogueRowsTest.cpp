// The catalogue rows of rates, intervals, rhythms, blocks, premature beats and steps: their
// identity as the catalogue gives it, their ranges, and what they publish against the real model.
#include "RhythmFixture.h"
#include "ecg/ECGSettings.h"

#include <limits>

namespace {

// Fixture that records, in order, every nkCommand message the command manager publishes as an
// (index, string) pair in Published, so a test can compare what a command reported with what the
// model applied.
class CatalogueRowsTest : public TRhythmFixture {
protected:
    // The observer is attached only after the base SetUp has run, so anything published while the
    // base fixture sets up is never in Published.
    void SetUp() override {
        TRhythmFixture::SetUp();
        CommandObserver = MakeObserver([this](const TGUID& AKind, const TMessagePtr& AData) {
            // Other message kinds are skipped. An nkCommand message that is not an
            // IBaseCommandMessage fails the test, but ASSERT_TRUE inside the lambda only returns
            // from the lambda, and the publishing code goes on.
            if (AKind != nkCommand) return;
            auto M = std::dynamic_pointer_cast<const IBaseCommandMessage>(AData);
            ASSERT_TRUE(M);
            Published.emplace_back(M->CommandIdx(), M->CommandString());
        });
        Manager->GetOnCommand()->Attach(CommandObserver);
    }
    // Detaches the same observer object while Manager still exists, before the base TearDown runs;
    // the check skips detaching when there is no Manager.
    void TearDown() override {
        if (Manager) Manager->GetOnCommand()->Detach(CommandObserver);
        TRhythmFixture::TearDown();
    }
    // AName must name a known command, since C is used without a check. Min and Max start at -1,
    // so a command whose GetMin or GetMax leaves them untouched reads as (-1, -1).
    std::pair<int32_t, int32_t> Range(const std::string& AName) {
        int32_t Min = -1, Max = -1;
        auto C = Cmd(AName);
        C->GetMin(Min);
        C->GetMax(Max);
        return {Min, Max};
    }
    // Kept as a member so TearDown can detach exactly the object that SetUp attached.
    TObserverPtr CommandObserver;
    // Only the tests clear this list; otherwise it grows with every command published after SetUp.
    std::vector<std::pair<int, std::string>> Published;
};

// Checks each catalogue row's index, name, alias, kind, sub-kind and enumeration type, and that
// lookup by name or by alias leads back to the same index.
TEST_F(CatalogueRowsTest, RowsHaveTheirIndexNamesAliasAndKind) {
    // An empty Alias means the row has no alternate name, and an empty Enumeration means the
    // command carries no enumeration type.
    struct TRow {
        int Idx;
        const char* Name;
        const char* Alias;
        TKordavexCommandTypes Type;
        TKordavexSubCommandTypes SubType;
        const char* Enumeration;
    } const Rows[] = {
        {200, "SinusRate", "", kcInteger, kcsUnknown, ""},
        {201, "SinusRateVariation", "", kcInteger, kcsUnknown, ""},
        {202, "LeftAtriumRate", "", kcInteger, kcsUnknown, ""},
        {203, "AVNodeRate", "", kcInteger, kcsUnknown, ""},
        {204, "LeftVentricleRate", "", kcInteger, kcsUnknown, ""},
        {205, "RightVentricleRate", "", kcInteger, kcsUnknown, ""},
        {206, "TempAsystole", "", kcBoolean, kcsUnknown, ""},
        {210, "PRInterval", "", kcInteger, kcsUnknown, ""},
        {212, "RPInterval", "", kcInteger, kcsUnknown, ""},
        {214, "BlockRate", "", kcInteger, kcsUnknown, ""},
        {216, "RVLVInterval", "", kcInteger, kcsUnknown, ""},
        {217, "LeftVentricleTipDelay", "", kcInteger, kcsUnknown, ""},
        {218, "LeftVentricleRing2Delay", "", kcInteger, kcsUnknown, ""},
        {219, "LeftVentricleRing3Delay", "", kcInteger, kcsUnknown, ""},
        {220, "LeftVentricleRing4Delay", "", kcInteger, kcsUnknown, ""},
        {230, "CouplingInterval", "", kcInteger, kcsUnknown, ""},
        {231, "VulnerablePhaseInterval", "", kcInteger, kcsUnknown, ""},
        {232, "APacePLatency", "", kcInteger, kcsUnknown, ""},
        {233, "VPaceQLatency", "", kcInteger, kcsUnknown, ""},
        {251, "FarfieldRWave", "", kcEnumeration, kcsUnknown, "TFarFieldEnum"},
        {252, "FarfieldRWaveIntrinsicInterval", "", kcInteger, kcsUnknown, ""},
        {253, "FarfieldRWavePacedInterval", "", kcInteger, kcsUnknown, ""},
        {260, "DualTachycardia", "", kcBoolean, kcsUnknown, ""},
        {266, "APaceCrosstalk", "", kcBoolean, kcsUnknown, ""},
        {267, "APaceCrosstalkLatency", "", kcInteger, kcsUnknown, ""},
        {269, "ERAF", "", kcBoolean, kcsUnknown, ""},
        {272, "ERVT", "", kcBoolean, kcsUnknown, ""},
        {301, "SinusRhythm", "", kcExecute, kcsNormal, ""},
        {302, "SinusBrady", "", kcExecute, kcsNormal, ""},
        {303, "SinusArrest", "", kcExecute, kcsNormal, ""},
        {304, "IdioventricularRhythm", "", kcExecute, kcsNormal, ""},
        {310, "SinusTachy", "", kcExecute, kcsNormal, ""},
        {311, "BradyTachySyndrome", "", kcExecute, kcsNormal, ""},
        {312, "ParoxysmalAtrialTachy", "", kcExecute, kcsNormal, ""},
        {313, "AtrialFlutter", "", kcExecute, kcsNormal, ""},
        {314, "AtrialFlutter2_1", "", kcExecute, kcsNormal, ""},
        {315, "AtrialFlutter3_1", "", kcExecute, kcsNormal, ""},
        {316, "AtrialFlutter4_1", "", kcExecute, kcsNormal, ""},
        {317, "AtrialFibrillation", "", kcExecute, kcsNormal, ""},
        {318, "CombinedAFibAFlut", "", kcExecute, kcsNormal, ""},
        {319, "AVNodeReentryTachy", "", kcExecute, kcsNormal, ""},
        {320, "LeftVentricleTachy", "", kcExecute, kcsNormal, ""},
        {321, "LeftVentricleTachySlow", "", kcExecute, kcsNormal, ""},
        {322, "LeftVentricleTachyMedium", "", kcExecute, kcsNormal, ""},
        {323, "LeftVentricleTachyFast", "", kcExecute, kcsNormal, ""},
        {324, "LeftVentricleTachyVeryFast", "", kcExecute, kcsNormal, ""},
        {330, "RightVentricleTachy", "", kcExecute, kcsNormal, ""},
        {331, "RightVentricleTachySlow", "", kcExecute, kcsNormal, ""},
        {332, "RightVentricleTachyMedium", "", kcExecute, kcsNormal, ""},
        {333, "RightVentricleTachyFast", "", kcExecute, kcsNormal, ""},
        {334, "RightVentricleTachyVeryFast", "", kcExecute, kcsNormal, ""},
        {340, "PolymorphousVentricularTachy", "", kcExecute, kcsNormal, ""},
        {341, "TorsadeDePointesCoarse", "TorsadeDePointes", kcExecute, kcsNormal, ""},
        {342, "TorsadeDePointesFine", "", kcExecute, kcsNormal, ""},
        {343, "VentricularFlutter", "", kcExecute, kcsNormal, ""},
        {344, "VentricularFibrillationCoarse", "", kcExecute, kcsNormal, ""},
        {345, "VentricularFibrillationFine", "", kcExecute, kcsNormal, ""},
        {400, "NoAVBlock", "", kcExecute, kcsNormal, ""},
        {401, "AVBlockI", "", kcExecute, kcsNormal, ""},
        {402, "AVBlockIIMobitzII_2to1", "", kcExecute, kcsNormal, ""},
        {403, "AVBlockIIMobitzII_3to1", "", kcExecute, kcsNormal, ""},
        {404, "AVBlockIIMobitzII_4to1", "", kcExecute, kcsNormal, ""},
        {405, "AVBlockIIMobitzI", "", kcExecute, kcsNormal, ""},
        {406, "AVBlockIII", "", kcExecute, kcsNormal, ""},
        {407, "AVBlockIIIAsystole", "", kcExecute, kcsNormal, ""},
        {408, "AVBlock", "", kcEnumeration, kcsUnknown, "TAvBlockType"},
        {410, "RetrogradeConduction", "", kcBoolean, kcsUnknown, ""},
        {413, "AccessoryPathway", "", kcBoolean, kcsUnknown, ""},
        {420, "LBBB", "", kcBoolean, kcsUnknown, ""},
        {423, "RBBB", "", kcBoolean, kcsUnknown, ""},
        {664, "PostShockAsystole", "", kcInteger, kcsUnknown, ""},
        {700, "PAC", "PrematureAtrium", kcExecute, kcsInteger, ""},
        {701, "PrematureAtriumContinuous", "", kcBoolean, kcsUnknown, ""},
        {702, "ImmediatePAC", "PrematureAtriumNow", kcExecute, kcsInteger, ""},
        {703, "PrematureAtriumNowContinuous", "", kcBoolean, kcsUnknown, ""},
        {704, "PJC", "PrematureAVNode", kcExecute, kcsInteger, ""},
        {705, "PrematureAVNodeContinuous", "", kcBoolean, kcsUnknown, ""},
        {706, "ImmdiatePJC", "PrematureAVNodeNow", kcExecute, kcsInteger, ""},
        {707, "PrematureAVNodeNowContinuous", "", kcBoolean, kcsUnknown, ""},
        {708, "LeftPVC", "PrematureLeftVentricle", kcExecute, kcsInteger, ""},
        {709, "PrematureLeftVentricleContinuous", "", kcBoolean, kcsUnknown, ""},
        {710, "ImmediateLeftPVC", "PrematureLeftVentricleNow", kcExecute, kcsInteger, ""},
        {711, "PrematureLeftVentricleNowContinuous", "", kcBoolean, kcsUnknown, ""},
        {712, "RightPVC", "PrematureRightVentricle", kcExecute, kcsInteger, ""},
        {713, "PrematureRightVentricleContinuous", "", kcBoolean, kcsUnknown, ""},
        {714, "ImmediateRightPVC", "PrematureRightVentricleNow", kcExecute, kcsInteger, ""},
        {715, "PrematureRightVentricleNowContinuous", "", kcBoolean, kcsUnknown, ""},
        {730, "IncreaseSinusRate", "", kcControl, kcsUnknown, ""},
        {731, "IncreaseSinusRateFast", "", kcControl, kcsUnknown, ""},
        {732, "DecreaseSinusRate", "", kcControl, kcsUnknown, ""},
        {733, "DecreaseSinusRateFast", "", kcControl, kcsUnknown, ""},
        {740, "IncreasePRInterval", "", kcControl, kcsUnknown, ""},
        {741, "IncreasePRIntervalFast", "", kcControl, kcsUnknown, ""},
        {742, "DecreasePRInterval", "", kcControl, kcsUnknown, ""},
        {743, "DecreasePRIntervalFast", "", kcControl, kcsUnknown, ""},
        {760, "IncreaseRPInterval", "", kcControl, kcsUnknown, ""},
        {761, "IncreaseRPIntervalFast", "", kcControl, kcsUnknown, ""},
        {762, "DecreaseRPInterval", "", kcControl, kcsUnknown, ""},
        {763, "DecreaseRPIntervalFast", "", kcControl, kcsUnknown, ""},
        {770, "IncreaseVentricleRate", "", kcControl, kcsUnknown, ""},
        {771, "IncreaseVentricleRateFast", "", kcControl, kcsUnknown, ""},
        {772, "DecreaseVentricleRate", "", kcControl, kcsUnknown, ""},
        {773, "DecreaseVentricleRateFast", "", kcControl, kcsUnknown, ""},
        {879, "DistanceToVTCircuit", "", kcInteger, kcsUnknown, ""},
        {880, "UseNewATPResponse", "RespondToIATP", kcBoolean, kcsUnknown, ""},
        {888, "CSPCSQRSInterval", "", kcInteger, kcsUnknown, ""},
    };
    // SCOPED_TRACE tags every failure with the row's name, because one loop covers more than a
    // hundred rows.
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        auto C = Manager->GetCommandByIdx(R.Idx, ckNormal, false);
        ASSERT_TRUE(C);
        EXPECT_EQ(C->GetCmdDecription(), R.Name);
        EXPECT_EQ(C->GetAlternateCmdDecription(), R.Alias);
        EXPECT_EQ(C->GetType(), R.Type);
        EXPECT_EQ(C->GetSubType(), R.SubType);
        // A command without an enumeration returns null here; that is compared as an empty string
        // so it matches rows with Enumeration "".
        EXPECT_EQ(C->GetEnumeration() ? std::string(C->GetEnumeration()->TypeName) : "", R.Enumeration);
        // The reverse lookup must give the same index, so two rows sharing one name would fail
        // here.
        EXPECT_EQ(Manager->GetCommandByDescription(R.Name, ckNormal)->GetCmdIdx(), R.Idx);
        // Only rows with a non-empty alias are looked up by it.
        if (*R.Alias) {
            EXPECT_EQ(Manager->GetCommandByDescription(R.Alias, ckNormal)->GetCmdIdx(), R.Idx);
        }
    }
}

// Ranges are read from the model at the moment of the call, so they can change with the rhythm
// that is running.
TEST_F(CatalogueRowsTest, RangesComeFromTheModel) {
    EXPECT_EQ(Range("SinusRate"), std::make_pair(2, 245));
    // Every check after this one runs under atrial fibrillation. The sinus rate range moves from
    // 2..245 to 400..600, while the other ranges checked below keep their own limits.
    Run("AtrialFibrillation");
    EXPECT_EQ(Range("SinusRate"), std::make_pair(400, 600)) << "rhythm dependent";
    EXPECT_EQ(Range("SinusRateVariation"), std::make_pair(0, 20));
    // (0, 0) is what a command without a range offers; TempAsystole below does the same.
    EXPECT_EQ(Range("LeftAtriumRate"), std::make_pair(0, 0)) << "no range";
    EXPECT_EQ(Range("AVNodeRate"), std::make_pair(2, 200));
    EXPECT_EQ(Range("RightVentricleRate"), std::make_pair(2, 250));
    EXPECT_EQ(Range("PRInterval"), std::make_pair(50, 400));
    EXPECT_EQ(Range("RPInterval"), std::make_pair(130, 600));
    EXPECT_EQ(Range("BlockRate"), std::make_pair(20, 250));
    EXPECT_EQ(Range("PostShockAsystole"), std::make_pair(0, 180));
    EXPECT_EQ(Range("TempAsystole"), std::make_pair(0, 0));
    // The bundle branch block is switched on first, and then the ring 3 delay must offer exactly
    // the RV-LV interval's range, starting at 10.
    Cmd("LBBB")->SetValue(true, true);
    EXPECT_EQ(Range("LeftVentricleRing3Delay"), Range("RVLVInterval"));
    EXPECT_EQ(Range("RVLVInterval").first, 10);
}

// Each value command writes through to the model object it names, and reading it back goes through
// the model as well.
TEST_F(CatalogueRowsTest, ValueCommandsReadAndWriteTheModel) {
    Cmd("SinusRate")->SetValue(int32_t(75), true);
    EXPECT_NEAR(AutoList->GetAutoSinus()->GetRate(), 75, 1e-9);
    // A rate set on the model as 80.6 reads as 81 through the command, so reading rounds to the
    // nearest integer.
    AutoList->GetAutoSinus()->SetRate(80.6);
    EXPECT_EQ(IntValue("SinusRate"), 81) << "rounded on reading";
    Cmd("PRInterval")->SetValue(int32_t(220), true);
    EXPECT_EQ(EL->GetPRInterval(), 220);
    // From the 220 set above, the fast step lands on 230, which is a step of 10.
    Run("IncreasePRIntervalFast");
    EXPECT_EQ(IntValue("PRInterval"), 230);
    Cmd("FarfieldRWave")->SetValue(int32_t(ffLarge), true);
    EXPECT_EQ(EL->GetFarfield(), ffLarge);
    Cmd("ERAF")->SetValue(true, true);
    EXPECT_TRUE(EL->GetERAF());
    // Setting the value through the alias RespondToIATP reaches the same model flag as
    // UseNewATPResponse.
    Cmd("RespondToIATP")->SetValue(true, true);
    EXPECT_TRUE(EL->GetUseNewATPResponse());
    Cmd("DistanceToVTCircuit")->SetValue(int32_t(60), true);
    EXPECT_EQ(EL->GetDistanceToVTCircuit(), 60);
    Cmd("PostShockAsystole")->SetValue(int32_t(5), true);
    EXPECT_EQ(AutoList->GetAfterShockAsystole(), 5);
    Cmd("APaceCrosstalk")->SetValue(true, true);
    EXPECT_TRUE(TKordavexFactory::GetInterface<IElementListSettings>()->GetAPaceCrossTalk());
}

// A value outside the model's range is limited by the model, and the journal and the published
// message carry the value applied, not the one asked. Extreme integers overflow nothing.
TEST_F(CatalogueRowsTest, ValuesOutsideTheirRangeAreLimitedAndReportedAsApplied) {
    // The two int32 extremes are used to probe clamping at both ends and any overflow in the
    // arithmetic behind it.
    constexpr int32_t Lowest = std::numeric_limits<int32_t>::min(),
                      Highest = std::numeric_limits<int32_t>::max();
    // Applied -1: somewhere in the range (a slow sinus rate switches to sinus bradycardia,
    // which sets the rate it runs at).
    const struct {
        const char* Name;
        int32_t Asked;
        // -1 stands for no exact value: the result only has to lie in the command's range and
        // below 60.
        int32_t Applied;
    } Cases[] = {
        {"SinusRate", -5, -1},
        {"SinusRate", 0, -1},
        {"SinusRate", Lowest, -1},
        {"SinusRate", 99999, 245},
        {"DistanceToVTCircuit", Highest, 150},
        {"DistanceToVTCircuit", Lowest, 10},
        {"PostShockAsystole", Highest, 180},
        {"PostShockAsystole", -5, 0},
        {"PRInterval", 10000, 400},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + "=" + std::to_string(C.Asked));
        // Cleared for each case, so back() is the message published by this case alone.
        Published.clear();
        Cmd(C.Name)->SetValue(C.Asked, false);
        const int32_t Value = IntValue(C.Name);
        // Exact cases compare with the clamped limit; for example, PostShockAsystole asked at
        // Highest must read 180.
        if (C.Applied >= 0) {
            EXPECT_EQ(Value, C.Applied);
        } else {
            // The range is read after setting, because switching to sinus bradycardia can change
            // the range it is checked against.
            EXPECT_GE(Value, Range(C.Name).first);
            EXPECT_LE(Value, Range(C.Name).second);
            EXPECT_LT(Value, 60) << "a slow rate was asked";
        }
        ASSERT_FALSE(Published.empty());
        // The journal string is built from the applied value, e.g. "Set_PRInterval(400);" after
        // asking for 10000, never from the value asked.
        EXPECT_EQ(Published.back().second, "Set_" + std::string(C.Name) + "(" + std::to_string(Value) + ");");
    }
    // The re-entry circuit runs on at the limited distance, and counts of premature beats add up
    // without overflowing.
    Cmd("RightPVC")->Execute(Highest);
    Cmd("RightPVC")->Execute(Highest);
    Run("RightVentricleTachy");
    // 3000 steps of the tachycardia at the distance clamped above must complete without a failed
    // cycle.
    for (int I = 0; I < 3000; ++I)
        Step();
    EXPECT_EQ(Model->FailedCycles(), 0);
}

// Step commands publish a Set_ message carrying the absolute value they reached, under the index
// of the row they changed, and not the step command itself.
TEST_F(CatalogueRowsTest, StepsPublishTheAbsoluteValueOfTheirTarget) {
    Run("IncreaseSinusRate");
    Run("IncreaseVentricleRate");
    // Starting a rhythm publishes its own name without a value, as the third expected entry shows.
    Run("RightVentricleTachy");
    // Under the running right ventricular tachycardia the ventricle-rate step targets the right
    // ventricle's rate (row 205). Earlier, with no tachycardia, it changed the left ventricle's
    // rate (row 204).
    Run("IncreaseVentricleRateFast");
    Run("DecreaseRPInterval");
    const std::vector<std::pair<int, std::string>> Expected = {
        {200, "Set_SinusRate(69);"},
        {204, "Set_LeftVentricleRate(29);"},
        {330, "RightVentricleTachy;"},
        // During a right ventricular tachycardia the right ventricle's rate.
        {205, "Set_RightVentricleRate(170);"},
        {212, "Set_RPInterval(249);"},
    };
    // The whole sequence is compared, so a message that is extra, missing or out of order fails
    // the test.
    EXPECT_EQ(Published, Expected);
}

TEST_F(CatalogueRowsTest, PrematureSwitchesShareTheirChambersFlagAndReportTheirAction) {
    // Runs to 3000 ms first, so the premature beat fired below has a known sinus beat ahead of it.
    RunUntil(3000);
    Cmd("PrematureAtriumNowContinuous")->SetValue(true, true);
    EXPECT_TRUE(EL->GetAtrialContinuousPrematures());
    // The two atrial continuous switches read one shared flag, so setting either one shows through
    // the other.
    EXPECT_TRUE(BoolValue("PrematureAtriumContinuous")) << "the coupled switch reads the same flag";
    Cmd("PrematureAtriumNowContinuous")->SetValue(false, true);
    EXPECT_FALSE(BoolValue("PrematureAtriumContinuous"));
    // Executed through its alias, the action is published under its main name with the argument
    // given, as "ImmdiatePJC(2);".
    Cmd("PrematureAVNodeNow")->Execute(int32_t(2));
    const std::vector<std::pair<int, std::string>> Expected = {
        {702, "ImmediatePAC(1);"}, // switching on fires one beat of the action; off publishes nothing
        {706, "ImmdiatePJC(2);"},
    };
    // Switching on publishes one beat of the action with argument 1; switching off publishes
    // nothing, so exactly two entries are expected.
    EXPECT_EQ(Published, Expected);
    // The premature beat is fired: the atria beat before the next sinus beat (due at 3764), as
    // soon as they are no longer refractory.
    const TKordavexTime T = Now();
    Cmd("ImmediatePAC")->Execute(int32_t(1));
    // With Now() still about 3000, the window ends near 3500, before the sinus beat due at 3764,
    // so any atrial beat found must be the premature one.
    RunFor(500);
    EXPECT_FALSE(Beats(CAtrium, T, Now()).empty());
}

TEST_F(CatalogueRowsTest, TempAsystoleSilencesEveryCentreWhileOn) {
    auto Cmd206 = Cmd("TempAsystole");
    // While the switch is on, both the sinus and the left ventricular centres are inactive.
    Cmd206->SetValue(true, true);
    EXPECT_FALSE(AutoList->GetAutoSinus()->GetActive());
    EXPECT_FALSE(AutoList->GetAutoLeftVentricle()->GetActive());
    // The command does not read back the state it set: it reads false even while it is on.
    EXPECT_FALSE(BoolValue("TempAsystole")) << "reads always False";
    // Setting false brings the centres back even without the second argument set.
    Cmd206->SetValue(false, false);
    EXPECT_TRUE(AutoList->GetAutoSinus()->GetActive());
    EXPECT_TRUE(AutoList->GetAutoLeftVentricle()->GetActive());
}

TEST_F(CatalogueRowsTest, RhythmActionsSetFromAStateFileRunTheirRow) {
    // A rhythm row set to true, as when loading a state file, runs that rhythm, and the rhythm
    // sets its own rate (165 for the left ventricle).
    Cmd("LeftVentricleTachy")->SetValue(true, false);
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrLVTachy});
    EXPECT_EQ(IntValue("LeftVentricleRate"), 165);
    // Setting a rhythm row to false neither stops the running rhythm nor starts that row's rhythm.
    Cmd("SinusRhythm")->SetValue(false, false); // nothing
    EXPECT_EQ(Rhythm->GetRhythms(), THeartRhythms{hrLVTachy});
    // A block row set to true applies its block, and the block rows it excludes read false.
    Cmd("AVBlockIIMobitzI")->SetValue(true, false);
    EXPECT_EQ(Block->GetAVBlock(), avbIIW);
    EXPECT_FALSE(BoolValue("AVBlockIII"));
}

} // namespace

namespace {

// With the ECG settings component as well.
class ECGSettingsRowsTest : public CatalogueRowsTest {
protected:
    // Registers the ECG settings component after everything the base fixture registers, so the ECG
    // rows find their component.
    void RegisterExtra() override {
        CatalogueRowsTest::RegisterExtra();
        TKordavexFactory::AddInterface<TECGSettings, IECGSettings>();
    }
};

// The ECG rows keep their index, name, alias and kind. Their ranges and values come from the ECG
// settings component itself.
TEST_F(ECGSettingsRowsTest, RowsReachTheECGSettings) {
    struct TRow {
        int Idx;
        const char* Name;
        const char* Alias;
        TKordavexCommandTypes Type;
    } const Rows[] = {{234, "BBBQRSWidth", "", kcInteger},
                      {235, "BBBQRSReductionByMPP", "", kcBoolean},
                      {254, "TWaveAmplitudeType", "AmplitudeTWave", kcEnumeration},
                      {255, "LeftPVCAmplitude", "", kcInteger},
                      {256, "RightPVCAmplitude", "", kcInteger},
                      {268, "APaceCrosstalkWidth", "", kcInteger},
                      {679, "EMIFrequency", "", kcEnumeration},
                      {876, "AtrialCurrentOfInjury", "", kcBoolean},
                      {877, "RightVentricularCurrentOfInjury", "", kcBoolean},
                      {878, "AffectSurfaceECGTWaves", "", kcBoolean},
                      {887, "ConductionSystemCurrentOfInjury", "", kcBoolean}};
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        auto C = Manager->GetCommandByIdx(R.Idx, ckNormal, false);
        ASSERT_TRUE(C);
        EXPECT_EQ(C->GetCmdDecription(), R.Name);
        EXPECT_EQ(C->GetAlternateCmdDecription(), R.Alias);
        EXPECT_EQ(C->GetType(), R.Type);
    }
    auto S = TKordavexFactory::GetInterface<IECGSettings>();
    // The command's range must equal the minimum and maximum the component reports.
    EXPECT_EQ(Range("BBBQRSWidth"), std::make_pair(S->GetBBBQRSWidthMin(), S->GetBBBQRSWidthMax()));
    EXPECT_EQ(Range("LeftPVCAmplitude"),
              std::make_pair(S->GetLeftPVCAmplitudeMin(), S->GetLeftPVCAmplitudeMax()));
    Cmd("AmplitudeTWave")->SetValue(int32_t(twLarge), true);
    EXPECT_EQ(S->GetTWaveAmplitudeType(), twLarge);
    // Set through the alias, the value reads back through the main name and converts to the
    // enumeration member's name.
    EXPECT_EQ(Cmd("TWaveAmplitudeType")->GetEnumForInt(IntValue("TWaveAmplitudeType")), "twLarge");
    Cmd("EMIFrequency")->SetValue(int32_t(ef60Hz), true);
    EXPECT_EQ(S->GetEMIFrequency(), ef60Hz);
    // 7 is not a member of the enumeration, so the component keeps ef60Hz.
    Cmd("EMIFrequency")->SetValue(int32_t(7), true); // no member: ignored
    EXPECT_EQ(S->GetEMIFrequency(), ef60Hz);
    Cmd("RightVentricularCurrentOfInjury")->SetValue(true, true);
    EXPECT_TRUE(S->GetVentricularCurrentOfInjury());
    // The bundle branch block is switched on first, and then a width 5 above the component's
    // minimum reaches the settings unchanged.
    Cmd("LBBB")->SetValue(true, true); // the width applies with a bundle branch block
    Cmd("BBBQRSWidth")->SetValue(S->GetBBBQRSWidthMin() + 5, true);
    EXPECT_EQ(S->GetBBBQRSWidth(), S->GetBBBQRSWidthMin() + 5);
}

} // namespace
