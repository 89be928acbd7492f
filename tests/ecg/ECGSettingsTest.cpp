// The ECG settings: ranges, initial values, reset, the published QRS width and the currents of
// injury fading on the heart loop.
#include "ContainerFixture.h"
#include "core/Subject.h"
#include "heartmodel/ElementListSettings.h"
#include "interfaces/Messages.h"

#include "interfaces/NotificationKinds.h"
#include <cmath>

using ECGSettingsTest = TContainerFixture;

TEST_F(ECGSettingsTest, SettersKeepTheirRanges) {
    struct TCase {
        const char* Name;
        void (TECGSettings::*Set)(int);
        int (TECGSettings::*Get)() const;
        int Value, Expected;
    };
    const TCase Cases[] = {
        {"crosstalk width below", &TECGSettings::SetAPaceCrosstalkWidth,
         &TECGSettings::GetAPaceCrosstalkWidth, 1, 5},
        {"crosstalk width zero", &TECGSettings::SetAPaceCrosstalkWidth, &TECGSettings::GetAPaceCrosstalkWidth,
         0, 5},
        {"crosstalk width negative", &TECGSettings::SetAPaceCrosstalkWidth,
         &TECGSettings::GetAPaceCrosstalkWidth, -7, 5},
        {"crosstalk width inside", &TECGSettings::SetAPaceCrosstalkWidth,
         &TECGSettings::GetAPaceCrosstalkWidth, 40, 40},
        {"crosstalk width above", &TECGSettings::SetAPaceCrosstalkWidth,
         &TECGSettings::GetAPaceCrosstalkWidth, 500, 102},
        {"QRS width below", &TECGSettings::SetBBBQRSWidth, &TECGSettings::GetBBBQRSWidth, 10, 80},
        {"QRS width above", &TECGSettings::SetBBBQRSWidth, &TECGSettings::GetBBBQRSWidth, 300, 220},
        {"QRS width inside", &TECGSettings::SetBBBQRSWidth, &TECGSettings::GetBBBQRSWidth, 130, 130},
        {"left PVC below", &TECGSettings::SetLeftPVCAmplitude, &TECGSettings::GetLeftPVCAmplitude, 0, 50},
        {"left PVC above", &TECGSettings::SetLeftPVCAmplitude, &TECGSettings::GetLeftPVCAmplitude, 301, 300},
        {"right PVC below", &TECGSettings::SetRightPVCAmplitude, &TECGSettings::GetRightPVCAmplitude, 49, 50},
        {"right PVC inside", &TECGSettings::SetRightPVCAmplitude, &TECGSettings::GetRightPVCAmplitude, 250,
         250},
    };
    for (const auto& C : Cases) {
        (Settings.get()->*C.Set)(C.Value);
        EXPECT_EQ((Settings.get()->*C.Get)(), C.Expected) << C.Name;
    }
    EXPECT_EQ(Settings->GetAPaceCrosstalkWidthMin(), 5);
    EXPECT_EQ(Settings->GetAPaceCrosstalkWidthMax(), 102);
}

// With the network's settings, which switch the crosstalk on.
class ECGCrosstalkTest : public TContainerFixture {
protected:
    void RegisterExtra() override {
        TKordavexFactory::AddInterface<TElementListSettings, IElementListSettings>();
    }
};

TEST_F(ECGCrosstalkTest, ANarrowCrosstalkWidthGivesAShortPatternOfTheSetWidth) {
    TKordavexFactory::GetInterface<IElementListSettings>()->SetAPaceCrossTalkAmplitude(apcrLarge);
    Settings->SetAPaceCrosstalkWidth(1);
    ASSERT_TRUE(Start(ltVentricularRightTip, 19));
    RunUntil(20);
    int Nonzero = 0;
    for (TKordavexTime T = 1; T <= 20; ++T) {
        const float V = Log->StoredAt(T).WaveData[hcRVTip];
        EXPECT_TRUE(std::isfinite(V));
        Nonzero += V != 0.0f;
        // Five samples from the start: the narrowest width there is.
        if (T > 5) {
            EXPECT_EQ(V, 0.0f) << T;
        }
    }
    EXPECT_GT(Nonzero, 0);
}

TEST_F(ECGSettingsTest, ResetRestoresTheInitialValuesButNotFrequencyAndSurfaceTWaves) {
    Settings->SetTWaveAmplitudeType(twLarge);
    Settings->SetAPaceCrosstalkWidth(30);
    Settings->SetBBBQRSReductionByMPP(true);
    Settings->SetBBBQRSWidth(200);
    Settings->SetLeftPVCAmplitude(200);
    Settings->SetRightPVCAmplitude(60);
    Settings->SetEMIFrequency(ef60Hz);
    Settings->SetAffectSurfaceECGTWaves(true);
    Settings->SetAtrialCurrentOfInjury(true);
    Model->Reset();
    EXPECT_EQ(Settings->GetTWaveAmplitudeType(), twNormal);
    EXPECT_EQ(Settings->GetAPaceCrosstalkWidth(), 80);
    EXPECT_FALSE(Settings->GetBBBQRSReductionByMPP());
    EXPECT_EQ(Settings->GetBBBQRSWidth(), 160);
    EXPECT_EQ(Settings->GetLeftPVCAmplitude(), 100);
    EXPECT_EQ(Settings->GetRightPVCAmplitude(), 100);
    EXPECT_FALSE(Settings->GetAtrialCurrentOfInjury());
    EXPECT_EQ(Settings->GetEMIFrequency(), ef60Hz);
    EXPECT_TRUE(Settings->GetAffectSurfaceECGTWaves());
    Settings->SetBBBQRSReductionByMPP(true);
    Settings->ResetBBBQRSReductionByMPP();
    EXPECT_FALSE(Settings->GetBBBQRSReductionByMPP());
}

TEST_F(ECGSettingsTest, AnUnknownTWaveAmplitudeFallsBackToNormalAndIsLogged) {
    Settings->SetTWaveAmplitudeTypeIntValue(int(twHighAngle));
    EXPECT_EQ(Settings->GetTWaveAmplitudeType(), twHighAngle);
    EXPECT_EQ(Settings->GetTWaveAmplitudeTypeIntValue(), 4);
    Settings->SetTWaveAmplitudeTypeIntValue(5);
    EXPECT_EQ(Settings->GetTWaveAmplitudeType(), twNormal);
    Settings->SetTWaveAmplitudeTypeIntValue(-1);
    EXPECT_EQ(Settings->GetTWaveAmplitudeType(), twNormal);
    const std::string Text = ErrorLogText();
    EXPECT_NE(Text.find("SetTWaveAmplitudeTypeIntValue: 5 is no TWaveAmplitudeType value"), std::string::npos)
        << Text;
}

TEST_F(ECGSettingsTest, TheQRSWidthIsPublishedClamped) {
    std::vector<int> Widths;
    auto Observer = MakeObserver([&](const TGUID& K, const TMessagePtr& M) {
        if (K != nkBBBQRSWidth) return;
        auto D = std::dynamic_pointer_cast<const IDataInterface<int>>(M);
        ASSERT_TRUE(D);
        Widths.push_back(D->GetData());
    });
    Settings->GetOnSettingsChanged()->Attach(Observer);
    Settings->SetBBBQRSWidth(250);
    Settings->SetBBBQRSWidth(120);
    Settings->GetOnSettingsChanged()->Detach(Observer);
    EXPECT_EQ(Widths, (std::vector<int>{220, 120}));
}

TEST_F(ECGSettingsTest, CurrentsOfInjuryFadeOverThreeHundredSeconds) {
    RunUntil(1000);
    Settings->SetVentricularCurrentOfInjury(true);
    EXPECT_TRUE(Settings->GetVentricularCurrentOfInjury());
    EXPECT_EQ(Settings->GetVentricularCurrentOfInjuryProgress(), 0);
    EXPECT_FALSE(Settings->GetAtrialCurrentOfInjury());
    RunUntil(1000 + 2999);
    EXPECT_EQ(Settings->GetVentricularCurrentOfInjuryProgress(), 0);
    RunUntil(1000 + 3000);
    EXPECT_EQ(Settings->GetVentricularCurrentOfInjuryProgress(), 1);
    // Switching it on again changes nothing.
    Settings->SetVentricularCurrentOfInjury(true);
    RunUntil(1000 + 150000);
    EXPECT_EQ(Settings->GetVentricularCurrentOfInjuryProgress(), 50);
    RunUntil(1000 + 299999);
    EXPECT_TRUE(Settings->GetVentricularCurrentOfInjury());
    EXPECT_EQ(Settings->GetVentricularCurrentOfInjuryProgress(), 99);
    RunUntil(1000 + 300000);
    EXPECT_FALSE(Settings->GetVentricularCurrentOfInjury()) << "faded: it switched itself off";
    EXPECT_EQ(Settings->GetVentricularCurrentOfInjuryProgress(), 0);

    Settings->SetAtrialCurrentOfInjury(true);
    Settings->SetConductionSystemCurrentOfInjury(true);
    RunUntil(Now() + 6000);
    EXPECT_EQ(Settings->GetAtrialCurrentOfInjuryProgress(), 2);
    Settings->SetAtrialCurrentOfInjury(false);
    EXPECT_EQ(Settings->GetAtrialCurrentOfInjuryProgress(), 0);
    EXPECT_EQ(Settings->GetConductionSystemCurrentOfInjuryProgress(), 2);
}

// The bundle branch blocks as the block component reports them.
class TTestBlock final : public TKordavexObject, public virtual IHeartBlock {
public:
    bool GetAccessoryPathway() const override { return false; }
    TAvBlockType GetAVBlock() const override { return avbOff; }
    int GetAVBlockIntValue() const override { return 0; }
    bool GetLBBB() const override { return LBBB; }
    TCombinedSubjectPtr GetOnBlockChanged() const override { return nullptr; }
    bool GetRBBB() const override { return RBBB; }
    bool GetRetrogradeConduction() const override { return false; }
    void SetAccessoryPathway(bool) override {}
    void SetAVBlock(TAvBlockType) override {}
    void SetAVBlockIntValue(int) override {}
    void SetDeviceType(TDeviceTypeEnum) override {}
    void SetLBBB(bool A) override { LBBB = A; }
    void SetRBBB(bool A) override { RBBB = A; }
    void SetRetrogradeConduction(bool) override {}
    void Restore() override {}
    bool LBBB = false, RBBB = false;
};

class ECGSettingsBlockTest : public TContainerFixture {
protected:
    void RegisterExtra() override { TKordavexFactory::AddInterface<TTestBlock, IHeartBlock>(); }
};

TEST_F(ECGSettingsBlockTest, TheQRSWidthCountsOnlyWhileABundleBranchBlockIsSet) {
    auto& Block = dynamic_cast<TTestBlock&>(*TKordavexFactory::GetInterface<IHeartBlock>());
    Settings->SetBBBQRSWidth(200);
    EXPECT_EQ(Settings->GetBBBQRSWidth(), 180) << "no block";
    Block.LBBB = true;
    EXPECT_EQ(Settings->GetBBBQRSWidth(), 200);
    Block.LBBB = false;
    Block.RBBB = true;
    EXPECT_EQ(Settings->GetBBBQRSWidth(), 200);
}
