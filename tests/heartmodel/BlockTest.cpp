// The block manager with the real engine: AV block conduction ratios, the value command and the
// "Temp AV Block" sequence, bundle branch blocks, device types, Restore and the messages.
#include "RhythmFixture.h"
#include "interfaces/DeviceType.h"

namespace {

using BlockTest = TRhythmFixture;

// Each case restarts the engine, gives it 3 s of sinus rhythm, runs the named command and checks
// the block type, its integer value, exactly one block message with its label and the PR interval,
// then measures the rates from 5 s to 23 s. For Mobitz II the ventricles get one beat in N at
// 78/min: 78/2 = 39, 78/3 = 26, 78/4 = 19.5.
TEST_F(BlockTest, AVBlockCommandsConductTheirRatios) {
    struct TCase {
        const char* Name;
        TAvBlockType Type;
        const char* Label;
        double AtrialRate, VentricularRate;
        // The PR interval the conduction network reports right after the command, checked before
        // the engine runs on.
        int PR;
    } const Cases[] = {
        {"NoAVBlock", avbOff, "1:1 Cond", 68, 68, 170},
        {"AVBlockI", avbI, "AV I", 68, 68, 250},
        // Mobitz II: the sinus at 78/min, N - 1 of N beats dropped.
        {"AVBlockIIMobitzII_2to1", avbIIM2, "AV II M II", 78, 39, 170},
        {"AVBlockIIMobitzII_3to1", avbIIM3, "AV II M II", 78, 26, 170},
        {"AVBlockIIMobitzII_4to1", avbIIM4, "AV II M II", 78, 19.5, 170},
        // Complete block: the sinus goes on, the ventricles escape at their own rate.
        {"AVBlockIII", avbIII, "AV III", 68, 28, 170},
        {"AVBlockIIIAsystole", avbIIIAsyst, "AV III Asyst", 0, 28, 170},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        Restart();
        RunUntil(3000);
        // Cleared after the warm-up so that only the message of this command is counted.
        BlockMessages.clear();
        Run(C.Name);
        EXPECT_EQ(Block->GetAVBlock(), C.Type);
        EXPECT_EQ(IntValue("AVBlock"), int(C.Type));
        EXPECT_TRUE(BoolValue(C.Name));
        ASSERT_EQ(BlockMessages.size(), 1u);
        EXPECT_EQ(BlockMessages[0]->AVBlockDescription(), C.Label);
        EXPECT_EQ(EL->GetPRInterval(), C.PR);
        RunUntil(23000);
        // An atrial rate of 0 marks the case with no atrial activity, checked as no atrial beats
        // at all rather than as a rate.
        if (C.AtrialRate == 0)
            EXPECT_TRUE(Beats(CAtrium, 5000, 23000).empty());
        else
            EXPECT_NEAR(Rate(CAtrium, 5000, 23000), C.AtrialRate, 0.5);
        EXPECT_NEAR(Rate(CVentricle, 5000, 23000), C.VentricularRate, 0.5);
        // An escape interval of 2142 ms gives 60000 / 2142, about 28/min, the ventricular rate
        // expected for complete block.
        if (C.Type == avbIII) {
            // The escape beats keep their own interval whatever the P waves do.
            for (TKordavexTime I : Intervals(Beats(CVentricle, 5000, 23000)))
                EXPECT_NEAR(double(I), 2142, 2);
        }
    }
}

TEST_F(BlockTest, WenckebachLengthensThePRIntervalUntilABeatDrops) {
    RunUntil(3000);
    Run("AVBlockIIMobitzI");
    RunUntil(30000);
    const auto A = Beats(CAtrium, 5000, 30000);
    const auto V = Beats(CVentricle, 5000, 30000);
    ASSERT_FALSE(A.empty());
    EXPECT_LT(V.size(), A.size()) << "beats are dropped";
    // At least 70% of the P waves conduct: 10 V > 7 A, so with 30 P waves more than 21 ventricular
    // beats are needed.
    EXPECT_GT(V.size() * 10, A.size() * 7) << "most beats conduct";
    // The P-to-QRS time of each conducted beat: it grows within a cycle and falls after a drop.
    std::vector<TKordavexTime> PR;
    // Each P wave is paired with the first ventricular beat that follows it within 600 ms; the
    // break keeps only that first one.
    for (TKordavexTime P : A)
        for (TKordavexTime Q : V)
            if (Q > P && Q - P < 600) {
                PR.push_back(Q - P);
                break;
            }
    // Within a Wenckebach cycle the PR time rises over several beats and falls once after the
    // drop, so rises must outnumber falls and at least one fall must occur.
    int Longer = 0, Shorter = 0;
    for (size_t I = 1; I < PR.size(); ++I) {
        if (PR[I] > PR[I - 1]) ++Longer;
        if (PR[I] < PR[I - 1]) ++Shorter;
    }
    EXPECT_GT(Longer, Shorter);
    EXPECT_GT(Shorter, 0);
}

TEST_F(BlockTest, TempAVBlockSavesRunsAndWritesBack) {
    RunUntil(3000);
    // The second argument tells the command whether the button is held down (true) or released
    // (false).
    Cmd("AVBlock")->SetValue(int32_t(avbI), true);
    ASSERT_EQ(Block->GetAVBlock(), avbI);
    // Held down: save the value, run complete block.
    const int32_t Saved = IntValue("AVBlock");
    Run("AVBlockIII");
    RunFor(8000);
    EXPECT_EQ(Block->GetAVBlock(), avbIII);
    // 28/min is the ventricular escape rate under complete block, measured over the last 6 s.
    EXPECT_NEAR(Rate(CVentricle, Now() - 6000, Now()), 28, 0.5);
    // Released: the saved value back.
    Cmd("AVBlock")->SetValue(Saved, false);
    EXPECT_EQ(Block->GetAVBlock(), avbI);
    EXPECT_EQ(EL->GetPRInterval(), 250);
    const TKordavexTime T = Now();
    RunFor(8000);
    EXPECT_NEAR(Rate(CAtrium, T + 2000, Now()), 68, 0.5);
    EXPECT_NEAR(Rate(CVentricle, T + 2000, Now()), 68, 0.5);
    // Every P wave is conducted again, 250 ms later.
    for (TKordavexTime P : Beats(CAtrium, T + 2000, Now() - 1000))
        EXPECT_EQ(FirstExcitation(CVentricle, P) - P,
                  FirstExcitation(CVentricle, T + 2000) - Beats(CAtrium, T + 2000, Now()).front());
}

TEST_F(BlockTest, OutOfRangeValuesChangeNothingAndPublishNothing) {
    // The block is set before the list is cleared, so its own message does not count against the
    // out-of-range values.
    Block->SetAVBlock(avbIIM2);
    BlockMessages.clear();
    for (int V : {8, -1, 127, 1000}) {
        // Both the direct setter and the command must reject the same values.
        Block->SetAVBlockIntValue(V);
        Cmd("AVBlock")->SetValue(int32_t(V), false);
    }
    EXPECT_EQ(Block->GetAVBlock(), avbIIM2);
    EXPECT_TRUE(BlockMessages.empty());
    // Masked to 7 bits: 128 + 6 is complete block.
    Block->SetAVBlock(static_cast<TAvBlockType>(128 + avbIII));
    EXPECT_EQ(Block->GetAVBlock(), avbIII);
}

TEST_F(BlockTest, MobitzRatioChangeRestartsTheBlock) {
    auto Sinus = AutoList->GetAutoSinus();
    // Mobitz II sets the sinus to 78/min; the manual 90/min is undone because changing the ratio
    // stops the old block (sinus back to 68) and starts the new one.
    Run("AVBlockIIMobitzII_2to1");
    EXPECT_NEAR(Sinus->GetRate(), 78, 1e-9);
    Sinus->SetRate(90);
    Run("AVBlockIIMobitzII_3to1");
    EXPECT_NEAR(Sinus->GetRate(), 78, 1e-9) << "stopped (68) and started again (78)";
    EXPECT_EQ(IntValue("BlockRate"), 52);
    Run("NoAVBlock");
    EXPECT_NEAR(Sinus->GetRate(), 68, 1e-9);
    EXPECT_EQ(IntValue("BlockRate"), 171);
}

TEST_F(BlockTest, MessagesCarryTheDescriptionOfEverySetting) {
    BlockMessages.clear();
    Cmd("RetrogradeConduction")->SetValue(true, true);
    Cmd("AccessoryPathway")->SetValue(true, true);
    Cmd("RBBB")->SetValue(true, true);
    Run("AVBlockIIMobitzI");
    // One message for each of the four settings; the last one carries the descriptions of all of
    // them.
    ASSERT_EQ(BlockMessages.size(), 4u);
    const auto& M = *BlockMessages.back();
    EXPECT_EQ(M.AVBlockDescription(), "AV II M I");
    EXPECT_EQ(M.RetrogradeConnectionDescription(), "Retro");
    EXPECT_EQ(M.AccessoryPathwayDescription(), "Acc");
    EXPECT_EQ(M.RBBBDescription(), "RBBB");
    EXPECT_EQ(M.LBBBDescription(), "");
    // The two bundle branch blocks exclude each other.
    Cmd("LBBB")->SetValue(true, true);
    EXPECT_EQ(BlockMessages.back()->LBBBDescription(), "LBBB");
    EXPECT_EQ(BlockMessages.back()->RBBBDescription(), "");
    EXPECT_FALSE(BoolValue("RBBB"));
}

TEST_F(BlockTest, RhythmStartsReapplyTheBlockSettings) {
    Cmd("AccessoryPathway")->SetValue(true, true);
    Cmd("LBBB")->SetValue(true, true);
    Run("AVBlockI");
    // Each rhythm start must reapply the accessory pathway, LBBB and first-degree block; a PR of
    // 250 shows the block is running again on top of the rhythm.
    for (const char* Name : {"SinusRhythm", "AtrialFibrillation", "SinusTachy", "SinusRhythm"}) {
        SCOPED_TRACE(Name);
        Run(Name);
        EXPECT_TRUE(Block->GetAccessoryPathway());
        EXPECT_TRUE(Block->GetLBBB());
        EXPECT_EQ(Block->GetAVBlock(), avbI);
        EXPECT_EQ(EL->GetPRInterval(), 250) << "the AV block started again on top of the rhythm";
    }
}

TEST_F(BlockTest, DeviceTypeSetsTheBundleBranchBlocks) {
    Block->SetRBBB(true);
    // CSP sets LBBB and clears RBBB; standard clears LBBB; biventricular sets LBBB again.
    Block->SetDeviceType(dtCSP);
    EXPECT_TRUE(Block->GetLBBB());
    EXPECT_FALSE(Block->GetRBBB());
    Block->SetDeviceType(dtStandard);
    EXPECT_FALSE(Block->GetLBBB());
    Block->SetDeviceType(dtBiventricular);
    EXPECT_TRUE(Block->GetLBBB());
}

// The implant type as the device type component reports it.
class TTestDeviceType final : public TKordavexObject, public virtual IDeviceType {
public:
    TDeviceTypeEnum GetValue() const override { return FValue; }
    // Public so that a test can set the reported implant type directly.
    TDeviceTypeEnum FValue = dtStandard;
};

class BlockResetTest : public TRhythmFixture {
protected:
    void RegisterExtra() override {
        TRhythmFixture::RegisterExtra();
        // Registered together with the fixture's extra interfaces, so the block manager reads this
        // device type.
        TKordavexFactory::AddInterface<TTestDeviceType, IDeviceType>();
    }
    TTestDeviceType& Device() const {
        return dynamic_cast<TTestDeviceType&>(*TKordavexFactory::GetInterface<IDeviceType>());
    }
};

TEST_F(BlockResetTest, BundleBranchBlockSurvivesAResetOnlyWithTheDevicesThatTreatIt) {
    struct TCase {
        TDeviceTypeEnum Device;
        bool LBBB, RBBB, Kept;
    } const Cases[] = {{dtQuadripolar, true, false, true},
                       {dtBiventricular, false, true, true},
                       {dtCSP, true, false, true},
                       {dtStandard, true, false, false},
                       {dtSICD, false, true, false}};
    // Reset keeps a bundle branch block only for the quadripolar, biventricular and CSP devices;
    // it always clears the AV block and retrograde conduction.
    for (const auto& C : Cases) {
        SCOPED_TRACE(EnumName(C.Device));
        Device().FValue = C.Device;
        Block->SetLBBB(C.LBBB);
        Block->SetRBBB(C.RBBB);
        Block->SetAVBlock(avbIII);
        Block->SetRetrogradeConduction(true);
        Model->Reset();
        EXPECT_EQ(Block->GetLBBB(), C.Kept && C.LBBB);
        EXPECT_EQ(Block->GetRBBB(), C.Kept && C.RBBB);
        EXPECT_EQ(Block->GetAVBlock(), avbOff) << "always cleared";
        EXPECT_FALSE(Block->GetRetrogradeConduction());
    }
}

} // namespace
