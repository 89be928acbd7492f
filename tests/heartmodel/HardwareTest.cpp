// Sensed amplitudes and interference on the running engine: each command's value reaches its
// channel in the channel records, a lead defect weakens what the electrode senses, the far
// field follows its setting and the atrial amplitude, and interference shows at the chosen
// mains frequency until it is switched off.
#include "HardwareFixture.h"
#include "core/KordavexError.h"
#include "ecg/PatternEnvironment.h"
#include "heartmodel/hardware/Amplitudes.h"
#include "heartmodel/hardware/Interference.h"
#include "interfaces/Impedance.h"

#include <set>

namespace {

class CatalogueRowsTest : public THardwareFixture {};

// Each row fixes a command's index, name, alternate name, type and enumeration type. Looking up
// the name, and the alias where there is one, must return that index, so renaming or renumbering a
// row fails here.
TEST_F(CatalogueRowsTest, AmplitudeInterferenceAndExerciseRowsHaveTheirIdentity) {
    struct TRow {
        int Idx;
        const char* Name;
        const char* Alias;
        TKordavexCommandTypes Type;
        const char* Enumeration;
    } const Rows[] = {
        {240, "Exercise", "", kcBoolean, ""},
        {241, "WorkLoad", "", kcInteger, ""},
        {242, "ExSinusRateRest", "", kcInteger, ""},
        {243, "ExSinusRateMax", "", kcInteger, ""},
        {244, "ExPRIntervalRest", "", kcInteger, ""},
        {245, "ExPRIntervalMin", "", kcInteger, ""},
        {650, "AmplitudeAtrium", "", kcEnumeration, "TAmplitudeEnum"},
        {651, "AmplitudeAtriumFibrillation", "", kcEnumeration, "TAmplitudeEnum"},
        {652, "AmplitudeRightVentricle", "", kcEnumeration, "TAmplitudeEnum"},
        {654, "AmplitudeLeftVentricleTip", "", kcEnumeration, "TAmplitudeEnum"},
        {655, "AmplitudeLeftVentricleRing2", "", kcEnumeration, "TAmplitudeEnum"},
        {656, "AmplitudeLeftVentricleRing3", "", kcEnumeration, "TAmplitudeEnum"},
        {657, "AmplitudeLeftVentricleRing4", "", kcEnumeration, "TAmplitudeEnum"},
        {663, "AmplitudeICD", "", kcEnumeration, "TAmplitudeEnum"},
        {665, "AmplitudeSICDPrimary", "", kcEnumeration, "TAmplitudeEnum"},
        {666, "AmplitudeSICDSecondary", "", kcEnumeration, "TAmplitudeEnum"},
        {667, "EMIAtrium", "EMIAtriumTip", kcEnumeration, "TEMIEnum"},
        {668, "EMIAtriumRing", "", kcEnumeration, "TEMIEnum"},
        {669, "EMIRightVentricle", "EMIRightVentricleTip", kcEnumeration, "TEMIEnum"},
        {670, "EMIRightVentricleRing", "", kcEnumeration, "TEMIEnum"},
        {671, "EMILeftVentricleTip", "", kcEnumeration, "TEMIEnum"},
        {672, "EMILeftVentricleRing2", "", kcEnumeration, "TEMIEnum"},
        {673, "EMILeftVentricleRing3", "", kcEnumeration, "TEMIEnum"},
        {674, "EMILeftVentricleRing4", "", kcEnumeration, "TEMIEnum"},
        {675, "EMIRVcoil", "", kcEnumeration, "TEMIEnum"},
        {676, "EMISVCcoil", "", kcEnumeration, "TEMIEnum"},
        {677, "EMIPrimary", "", kcEnumeration, "TEMIEnum"},
        {678, "EMISecondary", "", kcEnumeration, "TEMIEnum"},
        {679, "EMIFrequency", "", kcEnumeration, "TEMIFrequencyEnum"},
    };
    for (const auto& R : Rows) {
        auto C = Manager->GetCommandByIdx(R.Idx, ckNormal, false);
        ASSERT_TRUE(C) << R.Idx;
        EXPECT_EQ(C->GetCmdDecription(), R.Name);
        EXPECT_EQ(C->GetAlternateCmdDecription(), R.Alias);
        EXPECT_EQ(C->GetType(), R.Type) << R.Name;
        // Commands without an enumeration return null and are compared as "".
        EXPECT_EQ(C->GetEnumeration() ? std::string(C->GetEnumeration()->TypeName) : "", R.Enumeration);
        EXPECT_EQ(Manager->GetCommandByDescription(R.Name, ckNormal)->GetCmdIdx(), R.Idx);
        // *R.Alias is false for an empty string, so only rows with an alternate name check the
        // alias lookup.
        if (*R.Alias) {
            EXPECT_EQ(Manager->GetCommandByDescription(R.Alias, ckNormal)->GetCmdIdx(), R.Idx);
        }
    }
    // The paired rows write both electrodes, and the S-ICD names reach the coil channels.
    Set("AmplitudeRightVentricle", am0600mV);
    EXPECT_EQ(TKordavexFactory::GetInterface<IAmplitudeRVRing>()->GetValue(), am0600mV);
    Set("AmplitudeICD", am0150mV);
    EXPECT_EQ(TKordavexFactory::GetInterface<IAmplitudeDefSVC>()->GetValue(), am0150mV);
    Set("EMIPrimary", emiNoise);
    EXPECT_EQ(Get("EMISVCcoil"), emiNoise);
    Set("EMISecondary", emiArtefacts2);
    EXPECT_EQ(Get("EMIRVcoil"), emiArtefacts2);
    // The label takes its frequency from the frequency setting, not from the value's name:
    // emi50HzLarge at ef60Hz reads "60 Hz 5 mV".
    EXPECT_EQ(EMIDisplayName(emi50HzLarge, ef60Hz), "60 Hz 5 mV");
    EXPECT_EQ(EMIDisplayName(emi50HzSmall, ef50Hz), "50 Hz 0.5 mV");
}

class AmplitudeTest : public THardwareFixture {
protected:
    // Peak of a channel over the next AMs of running.
    double RunPeak(int AChannel, int AMs = 3000) {
        // Starts after the current instant, so the peak covers only samples produced by this run.
        const TKordavexTime From = Now() + 1;
        RunFor(AMs);
        return Peak(AChannel, From, Now());
    }
};

// For every row the high value is twice the low one, so the peak on each listed channel must
// double within 1 %.
TEST_F(AmplitudeTest, EachRowsValueReachesItsChannels) {
    struct TRow {
        const char* Command;
        TAmplitudeEnum Low, High;
        std::vector<int> Channels;
        TDeviceTypeEnum Device;
    } const Rows[] = {
        {"AmplitudeAtrium", am0150mV, am0300mV, {hcAtrialTip}, dtStandard},
        {"AmplitudeRightVentricle", am0600mV, am1200mV, {hcRVTip, hcRVRing}, dtStandard},
        {"AmplitudeLeftVentricleTip", am0600mV, am1200mV, {hcLVTip}, dtQuadripolar},
        {"AmplitudeLeftVentricleRing2", am0450mV, am0900mV, {hcLVRing2}, dtQuadripolar},
        {"AmplitudeLeftVentricleRing3", am0600mV, am1200mV, {hcLVRing3}, dtQuadripolar},
        {"AmplitudeLeftVentricleRing4", am1250mV, am2500mV, {hcLVRing4}, dtQuadripolar},
        {"AmplitudeICD", am0150mV, am0300mV, {hcRVCoil, hcSVCCoil}, dtStandard},
        {"AmplitudeSICDPrimary", am0200mV, am0400mV, {hcSVCCoil}, dtSICD},
        {"AmplitudeSICDSecondary", am0600mV, am1200mV, {hcRVCoil}, dtSICD},
    };
    for (const auto& R : Rows) {
        Restart();
        // LV ring rows need the quadripolar device and the S-ICD rows the subcutaneous one. 3 s of
        // running lets beats settle before the first measurement.
        SetDevice(R.Device);
        RunFor(3000);
        Set(R.Command, R.Low);
        EXPECT_EQ(Get(R.Command), R.Low) << R.Command;
        std::vector<double> Low;
        for (int C : R.Channels)
            Low.push_back(RunPeak(C));
        Set(R.Command, R.High);
        for (size_t I = 0; I < R.Channels.size(); ++I) {
            const double High = RunPeak(R.Channels[I]);
            // A near-zero low peak would make the ratio meaningless.
            ASSERT_GT(Low[I], 0.01) << R.Command << " channel " << R.Channels[I];
            EXPECT_NEAR(High / Low[I], 2.0, 0.02) << R.Command << " channel " << R.Channels[I];
        }
    }
}

TEST_F(AmplitudeTest, TheChosenAmplitudeIsThePeakOfTheElectrogram) {
    // The scale is 1 at the standard pattern's peak, so the peak shows the chosen millivolts.
    RunFor(3000);
    // Initial values are 12.5 mV for the RV tip and 2.5 mV for the atrial tip.
    EXPECT_NEAR(RunPeak(hcRVTip), 12.5, 0.05) << "initial RV amplitude";
    EXPECT_NEAR(RunPeak(hcAtrialTip), 2.5, 0.05) << "initial atrial amplitude";
    Set("AmplitudeRightVentricle", am0400mV);
    EXPECT_NEAR(RunPeak(hcRVTip), 4.0, 0.02);
    Set("AmplitudeAtrium", am0600mV);
    EXPECT_NEAR(RunPeak(hcAtrialTip), 6.0, 0.02);
}

TEST_F(AmplitudeTest, ComponentsAcceptOnlyTheirValuesAndResetToTheirInitialValue) {
    auto ATip = TKordavexFactory::GetInterface<IAmplitudeATip>();
    auto AFib = TKordavexFactory::GetInterface<IAmplitudeAFibrillationTip>();
    auto RVTip = TKordavexFactory::GetInterface<IAmplitudeRVTip>();
    auto RVRing = TKordavexFactory::GetInterface<IAmplitudeRVRing>();
    auto CSPP = TKordavexFactory::GetInterface<ICSPPWaveAmplitude>();
    // The atrial scale is the chosen amplitude over 4.0: the initial 2.5 gives 0.625, and 4.0
    // gives 1.0.
    EXPECT_DOUBLE_EQ(ATip->GetScale(), 2.5 / 4.0);
    ATip->SetIntValue(am0400mV);
    EXPECT_DOUBLE_EQ(ATip->GetScale(), 1.0);
    // A rejected value leaves the last accepted one in place.
    ATip->SetIntValue(am3500mV);
    EXPECT_EQ(ATip->GetValue(), am0400mV) << "35 mV is beyond the atrial range";
    // The RV ring accepts both am3500mV and am0000mV, and zero gives scale 0.
    RVRing->SetIntValue(am3500mV);
    EXPECT_EQ(RVRing->GetValue(), am3500mV);
    RVRing->SetIntValue(am0000mV);
    EXPECT_EQ(RVRing->GetValue(), am0000mV);
    EXPECT_EQ(RVRing->GetScale(), 0.0);
    // The RV tip rejects am0015mV, −1 and 33, keeping its initial am1250mV.
    RVTip->SetIntValue(am0015mV);
    EXPECT_EQ(RVTip->GetValue(), am1250mV) << "the RV tip starts at 1 mV";
    RVTip->SetIntValue(-1);
    RVTip->SetIntValue(33);
    EXPECT_EQ(RVTip->GetValue(), am1250mV);
    // The fibrillation amplitude ignores SetIntValue. SetValue at the end is accepted, and Reset
    // then restores am0120mV.
    AFib->SetIntValue(am0300mV);
    EXPECT_EQ(AFib->GetValue(), am0120mV) << "no value is accepted through the command";
    CSPP->SetIntValue(am0650mV);
    EXPECT_EQ(CSPP->GetValue(), am0000mV) << "6.0 mV is the P-wave maximum";
    CSPP->SetIntValue(am0600mV);
    // This scale is the millivolts over 10: 6.0 gives 0.6.
    EXPECT_DOUBLE_EQ(CSPP->GetScale(), 0.6);
    // The conduction-system current of injury takes the conduction-system amplitude.
    auto CSPCS = TKordavexFactory::GetInterface<ICSPConductionSystemAmplitude>();
    // The environment reports millivolts: 1.0 initially, 4.5 after am0450mV. am0015mV is then
    // rejected.
    EXPECT_DOUBLE_EQ(ECGEnvironment().GetCSPConductionSystemAmplitude(), 1.0);
    CSPCS->SetIntValue(am0450mV);
    EXPECT_DOUBLE_EQ(ECGEnvironment().GetCSPConductionSystemAmplitude(), 4.5);
    CSPCS->SetIntValue(am0015mV);
    EXPECT_EQ(CSPCS->GetValue(), am0450mV) << "0.25 mV is the conduction-system minimum";
    AFib->SetValue(am0300mV);
    // Reset restores every initial value: am0250mV, am1250mV, am0000mV and am0120mV.
    Model->Reset();
    EXPECT_EQ(ATip->GetValue(), am0250mV);
    EXPECT_EQ(RVRing->GetValue(), am1250mV);
    EXPECT_EQ(CSPP->GetValue(), am0000mV);
    EXPECT_EQ(AFib->GetValue(), am0120mV);
}

class DefectTest : public AmplitudeTest {
protected:
    // The lead components themselves: the defect commands also switch interference on.
    std::shared_ptr<IImpedanceRVTip> RVTip() { return TKordavexFactory::GetInterface<IImpedanceRVTip>(); }
    std::shared_ptr<IImpedanceDefectICD> ICD() {
        return TKordavexFactory::GetInterface<IImpedanceDefectICD>();
    }
};

TEST_F(DefectTest, ALeadDefectWeakensWhatItsElectrodesSense) {
    RunFor(3000);
    // Baseline peaks of every channel before any defect, each over its own 3 s.
    const double Tip = RunPeak(hcRVTip), Ring = RunPeak(hcRVRing), Coil = RunPeak(hcRVCoil),
                 SVC = RunPeak(hcSVCCoil), Atrium = RunPeak(hcAtrialTip);
    // Leakage leaves 20 % on both RV tip and ring, which share the lead. Fracture leaves nothing,
    // air leaves the peak unchanged and scar leaves 40 %.
    RVTip()->SetDefect(impLeakage);
    EXPECT_NEAR(RunPeak(hcRVTip) / Tip, 0.2, 0.005);
    EXPECT_NEAR(RunPeak(hcRVRing) / Ring, 0.2, 0.005) << "the ring shares the tip's lead";
    EXPECT_NEAR(RunPeak(hcAtrialTip), Atrium, 1e-6) << "another lead";
    RVTip()->SetDefect(impFracture);
    EXPECT_EQ(RunPeak(hcRVTip), 0.0);
    RVTip()->SetDefect(impAir); // air in the header weakens nothing
    EXPECT_NEAR(RunPeak(hcRVTip), Tip, 1e-6);
    RVTip()->SetDefect(impScar);
    EXPECT_NEAR(RunPeak(hcRVTip) / Tip, 0.4, 0.005);
    RVTip()->SetDefect(impNormal);
    // With the ICD lead defective the RV coil reads zero, while the SVC coil keeps its baseline.
    ICD()->SetDefect(impLeakage); // the shock lead is broken: the RV coil senses nothing
    EXPECT_EQ(RunPeak(hcRVCoil), 0.0);
    EXPECT_NEAR(RunPeak(hcSVCCoil), SVC, 1e-6);
    ICD()->SetDefect(impNormal);
    EXPECT_NEAR(RunPeak(hcRVCoil), Coil, 1e-6);
    // The subcutaneous device's vectors know no lead defect.
    SetDevice(dtSICD);
    const double SICD = RunPeak(hcRVCoil);
    ICD()->SetDefect(impFracture);
    EXPECT_NEAR(RunPeak(hcRVCoil), SICD, 1e-6);
    EXPECT_GT(SICD, 0.01);
}

TEST_F(AmplitudeTest, FarFieldRWaveOnTheAtrialChannelFollowsItsSettingAndTheAtrialAmplitude) {
    // The ventricular far field shows on the atrial tip shortly after the ventricles fire.
    auto FarField = [this] {
        RunFor(3000);
        const TKordavexTime From = Now();
        RunFor(5000);
        double M = 0;
        for (TKordavexTime V : ExcitationsOf(22, From))
            M = std::max(M, Peak(hcAtrialTip, V, std::min(V + 200, Now())));
        return M;
    };
    EXPECT_LT(FarField(), 0.05) << "off at the start";
    Set("FarfieldRWave", ffSmall);
    const double Small = FarField();
    Set("FarfieldRWave", ffLarge);
    const double Large = FarField();
    EXPECT_GT(Small, 0.5);
    EXPECT_NEAR(Large / Small, 2.0, 0.02);
    // Raising the atrial amplitude from 2.5 to 4.0 mV should scale the far field by 4.0 / 2.5 =
    // 1.6.
    Set("AmplitudeAtrium", am0400mV); // 1.6 times the initial 2.5 mV
    EXPECT_NEAR(FarField() / Large, 1.6, 0.02);
    Set("FarfieldRWave", ffOff);
    EXPECT_LT(FarField(), 0.05);
}

class InterferenceTest : public THardwareFixture {};

TEST_F(InterferenceTest, EachValueStartsItsPatternOnItsChannelOnly) {
    struct TRow {
        const char* Command;
        int Channel;
    } const Rows[] = {{"EMIRVcoil", hcRVCoil},
                      {"EMISVCcoil", hcSVCCoil},
                      {"EMIAtrium", hcAtrialTip},
                      {"EMIAtriumRing", hcAtrialRing},
                      {"EMIRightVentricle", hcRVTip},
                      {"EMIRightVentricleRing", hcRVRing},
                      {"EMILeftVentricleTip", hcLVTip},
                      {"EMILeftVentricleRing2", hcLVRing2},
                      {"EMILeftVentricleRing3", hcLVRing3},
                      {"EMILeftVentricleRing4", hcLVRing4},
                      {"EMIPrimary", hcSVCCoil},
                      {"EMISecondary", hcRVCoil}};
    // The pattern each value starts, by channel group (coils, atrial, right and left
    // ventricle): the mains hum has a pattern of its own per group.
    struct TGroupPatterns {
        // Groups are ranges of channel numbers, so the channel order decides which group a channel
        // falls in.
        int FirstChannel, LastChannel;
        const char* Large50Hz;
        const char* Small50Hz;
    } const Groups[] = {{hcRVCoil, hcSVCCoil, "TECGEMI50Hz5mvDef", "TECGEMI50Hz05mvDef"},
                        {hcAtrialTip, hcAtrialRing, "TECGEMI50Hz5mvA", "TECGEMI50Hz05mvA"},
                        {hcRVTip, hcRVRing, "TECGEMI50Hz5mvRV", "TECGEMI50Hz05mvRV"},
                        {hcLVTip, hcLVRing4, "TECGEMI50Hz5mvLV", "TECGEMI50Hz05mvLV"}};
    // Returns "" for emiOFF and for values without a listed pattern.
    auto ExpectedPattern = [&](int AChannel, int AValue) -> std::string {
        for (const auto& G : Groups)
            if (AChannel >= G.FirstChannel && AChannel <= G.LastChannel) switch (AValue) {
                case emi50HzLarge:
                    return G.Large50Hz;
                case emi50HzSmall:
                    return G.Small50Hz;
                case emiArtefacts:
                    return "TECGEMIArtefact";
                case emiNoise:
                    return "TECGEMINoise";
                case emiArtefacts2:
                    return "TECGEMIArtefact2";
                case emiSICDWireNoise:
                    return "TECGEMIWireNoiseDef";
                case emiSmallArtefacts:
                    return "TECGEMISmallArtefact";
                }
        return "";
    };
    // A multiset, because a channel may hold several patterns of the same class.
    auto ClassNames = [&](int AChannel) {
        std::multiset<std::string> Names;
        const TECGPatternList& L = Container->Trace(AChannel)->Patterns();
        for (size_t I = 0; I < L.Count(); ++I)
            Names.insert(ClassNameOf(typeid(*L.Item(I))));
        return Names;
    };
    for (const auto& R : Rows) {
        // Channels numbered up to hcSVCCoil are treated as coils.
        const bool Coil = R.Channel <= hcSVCCoil;
        for (int V = emiOFF; V <= emiSmallArtefacts; ++V) {
            const size_t Before = Container->Trace(R.Channel)->PatternCount();
            const size_t Other = Container->Trace(hcLeadI)->PatternCount();
            Set(R.Command, V);
            EXPECT_EQ(Get(R.Command), V) << R.Command;
            // Interference lasts until it is switched: setting the value again restarts it.
            auto Names = ClassNames(R.Channel);
            // Setting the same value twice must restart the pattern, not add a second one.
            Set(R.Command, V);
            // On channels other than coils, emiArtefacts2 and emiSICDWireNoise start nothing.
            const bool Starts = V != emiOFF && (Coil || (V != emiArtefacts2 && V != emiSICDWireNoise));
            EXPECT_EQ(Container->Trace(R.Channel)->PatternCount(), Before + (Starts ? 1 : 0))
                << R.Command << " " << EnumName(TEMIEnum(V));
            if (Starts) {
                // The restarted pattern replaced the first one: the same class again.
                auto Now = ClassNames(R.Channel);
                EXPECT_EQ(Now, Names) << R.Command << " " << EnumName(TEMIEnum(V));
                EXPECT_EQ(Now.count(ExpectedPattern(R.Channel, V)), 1u)
                    << R.Command << " " << EnumName(TEMIEnum(V)) << " expects "
                    << ExpectedPattern(R.Channel, V);
            }
            EXPECT_EQ(Container->Trace(hcLeadI)->PatternCount(), Other);
            Set(R.Command, emiOFF);
            EXPECT_EQ(Container->Trace(R.Channel)->PatternCount(), Before) << R.Command;
            // 50 ms run between values, so each value starts at a later time.
            RunFor(50);
        }
    }
    // Values outside the enumeration are ignored.
    Set("EMIRightVentricle", emiNoise);
    // 8 lies outside the enumeration, so the previous emiNoise stays.
    Set("EMIRightVentricle", 8);
    EXPECT_EQ(Get("EMIRightVentricle"), emiNoise);
    // A reset switches every interference off.
    Model->Reset();
    EXPECT_EQ(Get("EMIRightVentricle"), emiOFF);
}

TEST_F(InterferenceTest, MainsHumAtTheChosenFrequencyAndNothingWhenOff) {
    // A small electrogram, so that its own 50 and 60 Hz content stays far below the hum.
    Set("AmplitudeRightVentricle", am0100mV);
    RunFor(2000);
    // Taken before any hum, as the baseline at 50 Hz.
    const double Quiet50 = Spectrum(hcRVTip, Now() - 1000, 1000, 50);
    struct TCase {
        TEMIFrequencyEnum Frequency;
        TEMIEnum Value;
        double Hertz, Other, Millivolts;
    } const Cases[] = {{ef50Hz, emi50HzLarge, 50, 60, 5.0},
                       {ef60Hz, emi50HzLarge, 60, 50, 5.0},
                       {ef50Hz, emi50HzSmall, 50, 60, 0.5},
                       {ef60Hz, emi50HzSmall, 60, 50, 0.5}};
    // Over 1000 ms both 50 and 60 Hz fit whole cycles, so neither leaks into the other's bin. The
    // fixture's factor 2/N gives the sine's amplitude in mV, checked within 5 %.
    for (const auto& C : Cases) {
        Set("EMIFrequency", C.Frequency);
        Set("EMIRightVentricle", C.Value);
        const TKordavexTime From = Now() + 1;
        RunFor(1000);
        const double Hum = Spectrum(hcRVTip, From, 1000, C.Hertz);
        EXPECT_NEAR(Hum, C.Millivolts, 0.05 * C.Millivolts) << C.Hertz << " Hz";
        EXPECT_LT(Spectrum(hcRVTip, From, 1000, C.Other), 0.05) << C.Other << " Hz";
        // The atrial tip must stay near zero at the hum frequency, since only the RV electrode was
        // set.
        EXPECT_LT(Spectrum(hcAtrialTip, From, 1000, C.Hertz), 0.1) << "another electrode";
    }
    // After switching off, both mains frequencies fall back below 0.05 mV.
    Set("EMIRightVentricle", emiOFF);
    const TKordavexTime From = Now() + 1;
    RunFor(1000);
    EXPECT_LT(Quiet50, 0.05);
    EXPECT_LT(Spectrum(hcRVTip, From, 1000, 50), 0.05);
    EXPECT_LT(Spectrum(hcRVTip, From, 1000, 60), 0.05);
}

} // namespace
