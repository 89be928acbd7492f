// The pattern registry, the start forms and overlap rules, and the pattern families.
#include "TestEnvironment.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "ecg/CalculatedPatterns.h"
#include "ecg/PatternPool.h"
#include "ecg/SpecialPatterns.h"
#include "ecg/SwitchPattern.h"
#include "ecg/generated/PatternTables.h"
#include "interfaces/NotificationKinds.h"

#include <map>

namespace {

// One catalogue row: a pattern number, the class name registered under it, and the class event
// that a new pattern of it reports.
struct TCatalogueCase {
    int Number;
    const char* ClassName;
    TECGClassEvent Wave;
};

// Every number of the catalogue with its class and the wave class it reports by default.
const TCatalogueCase KCatalogue[] = {
    {0, "TECGAantegrad", cePWave},
    {2, "TECGAretrograd", cePWave},
    {3, "TECGAFlutter", cePWave},
    {4, "TECGFarfieldNorm", ceQRS},
    {5, "TECGFarfieldTachy", ceQRS},
    {6, "TECGFarfieldPaced", ceQRS},
    {7, "TECGRVNorm", ceQRS},
    {8, "TECGVNarrow", ceQRS},
    {9, "TECGVNarrowPaced", ceQRS},
    {10, "TECGVWidePaced", ceQRS},
    {11, "TECGVWide", ceQRS},
    {12, "TECGLVNorm", ceQRS},
    {13, "TECGRVTachyES", ceQRS},
    {14, "TECGLVTachyES", ceQRS},
    {15, "TECGRVPaced", ceQRS},
    {16, "TECGLVPaced", ceQRS},
    {17, "TECGRVFastPaced", ceQRS},
    {18, "TECGLVFastPaced", ceQRS},
    {19, "TECGRVCrossTalk", cePWave},
    {20, "TECGLVCrossTalk", cePWave},
    {21, "TECGRVTWave", ceTWave},
    {22, "TECGLVTWave", ceTWave},
    {23, "TECGRVTWavepaced", ceTWave},
    {24, "TECGLVTWavepaced", ceTWave},
    {25, "TECGRectanglePattern", ceSpecial},
    {26, "TECGIPantegrad", cePWave},
    {27, "TECGSpike1Pattern", ceSpecial},
    {28, "TECGIPretrograd", cePWave},
    {29, "TECGSpike2Pattern", ceSpecial},
    {30, "TECGIPpaced", cePWave},
    {32, "TECGIQRS", ceQRS},
    {34, "TECGIQRSDelta", ceQRS},
    {36, "TECGIQRSLSB", ceQRS},
    {38, "TECGIQRSRSB", ceQRS},
    {40, "TECGIQRSlvES", ceQRS},
    {42, "TECGIQRSrvES", ceQRS},
    {44, "TECGIQRSlvPaced", ceQRS},
    {46, "TECGIQRSrvPaced", ceQRS},
    {48, "TECGITWave", ceTWave},
    {50, "TECGITWaveRSB", ceTWave},
    {52, "TECGITWavelvES", ceTWave},
    {54, "TECGITWavepaced", ceTWave},
    {56, "TECGITWaveLSB", ceTWave},
    {58, "TECGITWavervES", ceTWave},
    {60, "TECGITorsadeDePointes", ceQRS},
    {62, "TECGIVentricularFlutter", ceQRS},
    {64, "TECGIPolyMorphousVT", ceQRS},
    {66, "TECGIVentricularFibrillation", ceQRS},
    {68, "TECGIAtrialFlutter", cePWave},
    {70, "TECGIAtrialFibrillation", cePWave},
    {73, "TECGIIPantegrad", cePWave},
    {74, "TECGIIPretrograd", cePWave},
    {75, "TECGIIPpaced", cePWave},
    {76, "TECGIIQRS", ceQRS},
    {77, "TECGIIQRSDelta", ceQRS},
    {78, "TECGIIQRSLSB", ceQRS},
    {79, "TECGIIQRSRSB", ceQRS},
    {80, "TECGIIQRSlvES", ceQRS},
    {81, "TECGIIQRSrvES", ceQRS},
    {82, "TECGIIQRSlvPaced", ceQRS},
    {83, "TECGIIQRSrvPaced", ceQRS},
    {84, "TECGIITWave", ceTWave},
    {85, "TECGIITWaveRSB", ceTWave},
    {86, "TECGIITWavelvES", ceTWave},
    {87, "TECGIITWavepaced", ceTWave},
    {88, "TECGIITWaveLSB", ceTWave},
    {89, "TECGIITWavervES", ceTWave},
    {90, "TECGIITorsadeDePointes", ceQRS},
    {91, "TECGIIVentricularFlutter", ceQRS},
    {92, "TECGIIPolyMorphousVT", ceQRS},
    {93, "TECGIIVentricularFibrillation", ceQRS},
    {94, "TECGIIAtrialFlutter", cePWave},
    {95, "TECGIIAtrialFibrillation", cePWave},
    {97, "TECGIIIPantegrad", cePWave},
    {98, "TECGIIIPretrograd", cePWave},
    {99, "TECGIIIPpaced", cePWave},
    {100, "TECGIIIQRS", ceQRS},
    {101, "TECGIIIQRSDelta", ceQRS},
    {102, "TECGIIIQRSLSB", ceQRS},
    {103, "TECGIIIQRSRSB", ceQRS},
    {104, "TECGIIIQRSlvES", ceQRS},
    {105, "TECGIIIQRSrvES", ceQRS},
    {106, "TECGIIIQRSlvPaced", ceQRS},
    {107, "TECGIIIQRSrvPaced", ceQRS},
    {108, "TECGIIITWave", ceTWave},
    {109, "TECGIIITWaveRSB", ceTWave},
    {110, "TECGIIITWavelvES", ceTWave},
    {111, "TECGIIITWavepaced", ceTWave},
    {112, "TECGIIITWaveLSB", ceTWave},
    {113, "TECGIIITWavervES", ceTWave},
    {114, "TECGIIITorsadeDePointes", ceQRS},
    {115, "TECGIIIVentricularFlutter", ceQRS},
    {116, "TECGIIIPolyMorphousVT", ceQRS},
    {117, "TECGIIIVentricularFibrillation", ceQRS},
    {118, "TECGIIIAtrialFlutter", cePWave},
    {119, "TECGIIIAtrialFibrillation", cePWave},
    {121, "TECGZeroPattern", ceNone},
    {260, "TECGEMI50Hz5mvA", ceNoise},
    {261, "TECGEMI50Hz05mvA", ceNoise},
    {263, "TECGEMI50Hz5mvRV", ceNoise},
    {264, "TECGEMI50Hz05mvRV", ceNoise},
    {266, "TECGEMI50Hz5mvLV", ceNoise},
    {267, "TECGEMI50Hz05mvLV", ceNoise},
    {269, "TECGEMI50Hz5mvDef", ceNoise},
    {270, "TECGEMI50Hz05mvDef", ceNoise},
    {271, "TECGEMIArtefact", ceNoise},
    {272, "TECGEMISmallArtefact", ceNoise},
    {273, "TECGEMIArtefact2", ceNoise},
    {274, "TECGEMINoise", ceNoise},
    {276, "TECGEMIWireNoiseDef", ceNoise},
    {278, "TECGARingPaced", cePWave},
    {279, "TECGRVRingPaced", ceQRS},
    {280, "TECGIShockResponsePattern", ceShock},
    {281, "TECGIIShockResponsePattern", ceShock},
    {282, "TECGIIIShockResponsePattern", ceShock},
    {283, "TECGDefRVPantegrad", cePWave},
    {284, "TECGDefSVCPantegrad", cePWave},
    {406, "TECGRVNormCoiPattern", ceCOI},
    {407, "TECGRVPacedCoiPattern", ceCOI},
    {408, "TECGRVTachyESCoiPattern", ceCOI},
    {409, "TECGAantegradCOI", ceCOI},
    {410, "TECGConductionSystemCOI", ceCOI},
    {411, "TECGRVRingNormPattern", ceQRS},
    {412, "TECGPRVRingNormPattern", cePWave},
    {413, "TECGPRVRingPacedPattern", cePWave},
    {414, "TECGPRVRingReducedPattern", cePWave},
    {415, "TECGIntraCardiacQRS", ceNone},
    {416, "TECGPantegradDef", ceNone},
    {417, "TECGCSPTipdef", ceNone},
    {418, "TECGCSPRingdef", ceNone},
    {419, "TECGIntraCardiacQRSTipPaced", ceNone},
    {420, "TECGIntraCardiacQRSRingPaced", ceNone},
    {421, "TECGICSPIntermediateDef", ceNone},
    {422, "TECGIICSPIntermediateDef", ceNone},
    {423, "TECGIIICSPIntermediateDef", ceNone},
};

using PatternRegistry = TPatternFixture;

// Walks every number below KECGPatternCount. A number missing from the catalogue must have no
// class. A listed number must carry its name and create a pattern on ltECGII that reports the
// listed event. The map turns the catalogue, which has gaps, into a lookup.
TEST_F(PatternRegistry, HoldsEveryCatalogueClassUnderItsNumberAndNothingElse) {
    std::map<int, const TCatalogueCase*> ByNumber;
    for (const auto& C : KCatalogue)
        ByNumber[C.Number] = &C;
    for (int N = 0; N < KECGPatternCount; ++N) {
        SCOPED_TRACE(N);
        const TECGPatternClass* C = TECGFactory::PatternClass(N);
        auto It = ByNumber.find(N);
        if (It == ByNumber.end()) {
            EXPECT_EQ(C, nullptr);
            continue;
        }
        ASSERT_NE(C, nullptr);
        EXPECT_EQ(C->ClassName, It->second->ClassName);
        auto P = TECGFactory::CreatePattern(N, ltECGII);
        ASSERT_TRUE(P);
        EXPECT_EQ(P->GetECGClassEvent(), It->second->Wave);
    }
    // The numbers just outside the range at both ends give no class.
    EXPECT_EQ(TECGFactory::PatternClass(-1), nullptr);
    EXPECT_EQ(TECGFactory::PatternClass(KECGPatternCount), nullptr);
}

TEST_F(PatternRegistry, UnknownNumbersAndAnEmptiedTableStartNothing) {
    // Neither 1 nor 500 is a catalogue number, and neither is 120 on the direct StartECG below.
    EXPECT_FALSE(Start(ltECGII, 1));
    EXPECT_FALSE(Start(ltECGII, 500));
    EXPECT_FALSE(TECGFactory::StartECG(ltCSPTip, ceCSP, 120, 0, 0, [] { return 1.0; }));
    // Once the table is freed, even catalogue number 73 starts nothing, and nothing reaches the
    // trace.
    TECGFactory::FreeInterfaces();
    EXPECT_FALSE(Start(ltECGII, 73));
    EXPECT_EQ(Env->Trace(ltECGII).FList.Count(), 0u);
}

TEST_F(PatternRegistry, StoredPatternReplaysItsRecordFromItsStartTime) {
    // Pattern 76 (TECGIIQRS) starts 5 ms late. The trace reads five zeros, then the record sample
    // by sample, then 0 after its last sample.
    ASSERT_TRUE(Start(ltECGII, 76, 5));
    auto V = Run(ltECGII, 5 + ECGIIQRS->Count + 3);
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(V[I], 0);
    for (int I = 0; I < ECGIIQRS->Count; ++I)
        EXPECT_EQ(V[5 + I], ECGIIQRS->Values[I]) << I;
    EXPECT_EQ(V.back(), 0);
    // The trace drops the pattern at its first finished millisecond.
    EXPECT_EQ(Env->Trace(ltECGII).FList.Count(), 0u);
}

TEST_F(PatternRegistry, NegativeStartDelayStartsNow) {
    ASSERT_TRUE(Start(ltECGII, 73, -40));
    auto P = Env->Trace(ltECGII).FList.Item(0);
    // A delay of -40 is treated as 0. The stop time is inclusive: start + Count - 1.
    EXPECT_EQ(P->GetStartTime(), Env->Time);
    EXPECT_EQ(P->GetStopTime(), Env->Time + ECGIIPantegrad->Count - 1);
}

// By the catalogue, 73 and 74 are P patterns and 76 and 79 are QRS patterns. Refusing 74 at 80 but
// accepting it at 81 puts the first P's last millisecond at Time + 80. The trace ends up holding
// 73, 76 and the late 74.
TEST_F(PatternRegistry, OneWaveOfEachClassPerLocation) {
    ASSERT_TRUE(Start(ltECGII, 73));      // P
    EXPECT_FALSE(Start(ltECGII, 74, 80)); // a second P within the first one's span
    EXPECT_TRUE(Start(ltECGII, 76, 20));  // a QRS is another class
    EXPECT_FALSE(Start(ltECGII, 79, 30)); // a pending QRS blocks the next one
    EXPECT_TRUE(Start(ltECGI, 26));       // another location
    EXPECT_TRUE(Start(ltECGII, 74, 81));  // after the first P has ended
    EXPECT_EQ(Env->Trace(ltECGII).FList.Count(), 3u);
}

TEST_F(PatternRegistry, StartReplacingSupersedesAnotherWaveOfItsClass) {
    // Starts pattern N on ltAtrialTip through StartReplacing, with T as its start time.
    auto Replace = [&](int N, TKordavexTime T) {
        return TECGFactory::CreatePattern(N, ltAtrialTip)->StartReplacing(0, 0, 0, T);
    };
    ASSERT_TRUE(Start(ltAtrialTip, 0));
    auto First = Env->Trace(ltAtrialTip).FList.Item(0);
    // Same class of pattern: nothing new.
    EXPECT_TRUE(Replace(0, Env->Time + 10));
    EXPECT_EQ(Env->Trace(ltAtrialTip).FList.Count(), 1u);
    // Another P pattern replaces it from its own start on.
    EXPECT_TRUE(Replace(2, Env->Time + 10));
    EXPECT_EQ(Env->Trace(ltAtrialTip).FList.Count(), 2u);
    // The first P is cut to the millisecond before the new one starts: Time + 10 - 1.
    EXPECT_EQ(First->GetStopTime(), Env->Time + 9);
}

// Pattern 68 with a cycle of 300 ends at T0 + 300. A start exactly 50 ms before that end is
// refused. At 251 (49 ms before the end) the start is accepted: the running cycle is cut to T0 +
// 250 and the new one begins at T0 + 251.
TEST_F(PatternRegistry, TachycardiaMayStartInTheLast50MsOfTheRunningCycle) {
    const TKordavexTime T0 = Env->Time;
    ASSERT_TRUE(Start(ltECGI, 68, 0, 0, 300)); // atrial flutter cycle T0 .. T0 + 300
    auto First = Env->Trace(ltECGI).FList.Item(0);
    ASSERT_EQ(First->GetStopTime(), T0 + 300);
    EXPECT_FALSE(Start(ltECGI, 68, 250, 0, 300)); // 50 ms before the end still counts
    EXPECT_TRUE(Start(ltECGI, 68, 251, 0, 300));
    EXPECT_EQ(First->GetStopTime(), T0 + 250);
    EXPECT_EQ(Env->Trace(ltECGI).FList.Item(1)->GetStartTime(), T0 + 251);
    // A stored P is of the same class and now blocked by the new cycle.
    EXPECT_FALSE(Start(ltECGI, 26, 260));
}

TEST_F(PatternRegistry, TWaveNeverStartsInsideALongerQRS) {
    // At width 160, pattern 78 lasts 160 ms and covers the point where T wave 88 would start. The
    // T wave's delay moves to 160, the first millisecond after the QRS.
    Env->BBBQRSWidth = 160;
    ASSERT_TRUE(Start(ltECGII, 78)); // LBBB QRS of 160 ms
    ASSERT_TRUE(Start(ltECGII, 88, 0, 100, 1000));
    auto T = std::dynamic_pointer_cast<TECGCalculatedPattern>(Env->Trace(ltECGII).FList.Item(1));
    ASSERT_TRUE(T);
    EXPECT_EQ(T->GetDelay(), 160);
    auto V = Run(ltECGII, 200);
    // Up to the QRS end the trace is the QRS alone; the T wave begins at 160.
    const auto& Q = *ECGIIQRSLSB;
    for (int I = 0; I < 160; ++I)
        EXPECT_NEAR(V[I], InterpolateStored(Q, I * (Q.Count - 1) / 159.0), 1e-12) << I;
    // At ms 160 the QRS is over and the T wave begins at exactly 0.
    EXPECT_EQ(V[160], 0.0);
    EXPECT_LT(V[199], 0.0) << "the T wave has begun, discordant to the bundle branch block QRS";
}

TEST_F(PatternRegistry, ZeroPatternReturnsFrom3mVToZeroIn30Ms) {
    // The zero pattern falls by 0.1 per ms from the starting 3.0 and reaches 0 at ms 29. At ms 30
    // it is gone from the trace, so its built record spans 2.9 down to 0.0.
    auto Z = TECGFactory::StartZeroPattern(ltECGI);
    ASSERT_TRUE(Z);
    Z->StartFrom(3.0, Env->Time);
    auto V = Run(ltECGI, 31);
    EXPECT_DOUBLE_EQ(V[0], 2.9);
    EXPECT_DOUBLE_EQ(V[1], 2.8);
    EXPECT_DOUBLE_EQ(V[29], 0.0);
    EXPECT_EQ(V[30], 0.0);
    EXPECT_EQ(Env->Trace(ltECGI).FList.Count(), 0u);
    auto P = std::dynamic_pointer_cast<TECGZeroPattern>(Z);
    EXPECT_EQ(P->GetPattern()->Max, 2.9);
    EXPECT_EQ(P->GetPattern()->Min, 0.0);
}

TEST_F(PatternRegistry, VariableWidthEqualToTheStoredCountReproducesTheSamples) {
    const auto& R = *ECGIQRSLSB;
    // With the width equal to the stored count, the stretch maps each ms onto one sample, so the
    // values match exactly.
    Env->BBBQRSWidth = R.Count;
    ASSERT_TRUE(Start(ltECGI, 36));
    auto V = Run(ltECGI, R.Count);
    for (int I = 0; I < R.Count; ++I)
        EXPECT_EQ(V[I], R.Values[I]) << I;
}

TEST_F(PatternRegistry, VariableWidthStretchesToTheSetWidth) {
    Env->BBBQRSWidth = 220;
    ASSERT_TRUE(Start(ltECGI, 38));
    auto P = Env->Trace(ltECGI).FList.Item(0);
    // The pattern is stretched to 220 ms inclusive, and its first and last ms hit the first and
    // last samples exactly.
    EXPECT_EQ(P->GetStopTime() - P->GetStartTime() + 1, 220);
    auto V = Run(ltECGI, 220);
    EXPECT_EQ(V.front(), ECGIQRSRSB->Values[0]);
    EXPECT_EQ(V.back(), ECGIQRSRSB->Values[static_cast<size_t>(ECGIQRSRSB->Count - 1)]);
    // Halfway through the stretched shape lies halfway through the record.
    double X = 110.0 * (ECGIQRSRSB->Count - 1) / 219;
    EXPECT_NEAR(V[110], InterpolateStored(*ECGIQRSRSB, X), 1e-12);
}

TEST_F(PatternRegistry, ShockResponseHoldsItsLevelByOrientationAndHidesOtherWaves) {
    ASSERT_TRUE(Start(ltECGI, 32));
    ASSERT_TRUE(Start(ltECGI, 280, 5, -1)); // orientation -1: +60 mV
    ASSERT_TRUE(Start(ltECGII, 281, 5, 1)); // orientation +1: -20 mV
    auto I = Run(ltECGI, 506);
    // Time is rewound so that the second run reads ECG II over the same 506 ms.
    Env->Time -= 506;
    auto II = Run(ltECGII, 506);
    EXPECT_EQ(I[0], ECGIQRS->Values[0]);
    for (int K = 5; K < 505; ++K) {
        ASSERT_EQ(I[K], 60.0) << K;
        ASSERT_EQ(II[K], -20.0) << K;
    }
    // At ms 505 the shock response has ended and the lead reads 0.
    EXPECT_EQ(I[505], 0.0);
    auto S = TECGFactory::CreatePattern(282, ltDEFRV);
    EXPECT_EQ(S->GetScalingKind(), KScaleShockResponse);
}

TEST_F(PatternRegistry, FarFieldFollowsItsSetting) {
    // Farfield is off in the fresh environment, so pattern 4 refuses to start.
    EXPECT_FALSE(Start(ltAtrialTip, 4));
    Env->Farfield = efSmall;
    ASSERT_TRUE(Start(ltAtrialTip, 4));
    auto V = Run(ltAtrialTip, ECGFarfieldNorm->Count);
    // At efSmall the lowest value is 0.4 times the record's minimum.
    EXPECT_NEAR(*std::min_element(V.begin(), V.end()), 0.4 * ECGFarfieldNorm->Min, 1e-12);
}

TEST_F(PatternRegistry, EctopicAndCrosstalkAmplitudesComeFromTheSettings) {
    // With LeftPVC at 200, pattern 40 gets amplitude 2.0. With VTachy set, pattern 81 gets 1.0.
    Env->LeftPVC = 200;
    ASSERT_TRUE(Start(ltECGI, 40));
    EXPECT_DOUBLE_EQ(
        std::dynamic_pointer_cast<TECGBasePattern>(Env->Trace(ltECGI).FList.Item(0))->GetAmplitude(), 2.0);
    Env->VTachy = true;
    ASSERT_TRUE(Start(ltECGII, 81));
    EXPECT_DOUBLE_EQ(
        std::dynamic_pointer_cast<TECGBasePattern>(Env->Trace(ltECGII).FList.Item(0))->GetAmplitude(), 1.0);
    // Crosstalk pattern 19 takes its length from CrosstalkWidth (40 ms inclusive). At ecMedium its
    // amplitude is 0.3, with no scaling kind.
    Env->CrossTalk = ecMedium;
    Env->CrosstalkWidth = 40;
    ASSERT_TRUE(Start(ltVentricularRightTip, 19));
    auto X = Env->Trace(ltVentricularRightTip).FList.Item(0);
    EXPECT_EQ(X->GetScalingKind(), KScaleNone);
    EXPECT_EQ(X->GetStopTime() - X->GetStartTime() + 1, 40);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<TECGBasePattern>(X)->GetAmplitude(), 0.3);
}

TEST_F(PatternRegistry, RVRingPWidthsFollowThePRInterval) {
    Env->PRInterval = 200;
    // Expected width and amplitude of each RV ring P pattern at a PR interval of 200.
    struct {
        int Number;
        int Width;
        double Amplitude;
    } Cases[] = {{412, 140, 1.0}, {413, 155, 1.0}, {414, 140, 0.5}};
    for (auto C : Cases) {
        auto P = TECGFactory::CreatePattern(C.Number, ltVentricularRightRing);
        ASSERT_TRUE(P->Start(0, 0, 0, Env->Time));
        EXPECT_EQ(P->GetStopTime() - P->GetStartTime() + 1, C.Width) << C.Number;
        EXPECT_EQ(P->GetAmplitude(), C.Amplitude) << C.Number;
        // The trace is cleared after each case so that the one-per-class rule cannot refuse the
        // next start.
        Env->Trace(ltVentricularRightRing).FList.Clear();
    }
    // With a PR interval of 60, pattern 412 lasts 30 ms instead of 140.
    Env->PRInterval = 60;
    auto P = TECGFactory::CreatePattern(412, ltVentricularRightRing);
    ASSERT_TRUE(P->Start(0, 0, 0, Env->Time));
    EXPECT_EQ(P->GetStopTime() - P->GetStartTime() + 1, 30);
}

TEST_F(PatternRegistry, CurrentOfInjuryRefusesWhileOffAndFadesWithProgress) {
    // Refused while VentricularCoi is off.
    EXPECT_FALSE(Start(ltVentricularRightTip, 406));
    Env->VentricularCoi = true;
    Env->CoiProgress = 50;
    ASSERT_TRUE(Start(ltVentricularRightTip, 406));
    auto V = Run(ltVentricularRightTip, 300);
    // At progress 50 the value at ms 74 is half of 5.55.
    EXPECT_DOUBLE_EQ(V[74], 5.55 * 0.5);
    Env->ConductionCoi = true;
    // Progress past 100 leaves the conduction system pattern flat at 0 for all 200 ms, even though
    // CSPAmplitude is 2.
    Env->CoiProgress = 101;
    Env->CSPAmplitude = 2.0;
    ASSERT_TRUE(Start(ltCSPTip, 410));
    auto W = Run(ltCSPTip, 200);
    EXPECT_TRUE(std::all_of(W.begin(), W.end(), [](double X) { return X == 0; }));
}

TEST_F(PatternRegistry, DefFamilyTakesClassAmplitudeAndDelayFromTheStarter) {
    int Calls = 0;
    // The starter supplies class ceCSP, a delay of 10 and an amplitude callback. The callback runs
    // once, not per sample. The pattern plays -0.5 times its record after ten zero milliseconds.
    ASSERT_TRUE(TECGFactory::StartECG(ltCSPTip, ceCSP, 417, 10, 800, [&] {
        ++Calls;
        return -0.5;
    }));
    // A second ceCSP start on the same trace is refused. The same pattern under ceCOI is accepted
    // as another class.
    EXPECT_FALSE(TECGFactory::StartECG(ltCSPTip, ceCSP, 419, 0, 800, [] { return 1.0; }));
    EXPECT_TRUE(TECGFactory::StartECG(ltCSPTip, ceCOI, 419, 0, 800, [] { return 1.0; }));
    // Item 0 is still the 417 pattern, so the checks below use ECGCSPTipdef.
    auto P = Env->Trace(ltCSPTip).FList.Item(0);
    EXPECT_EQ(P->GetECGClassEvent(), ceCSP);
    EXPECT_EQ(P->GetStartTime(), Env->Time);
    EXPECT_EQ(P->GetStopTime(), Env->Time + 10 + ECGCSPTipdef->Count - 1);
    for (int I = 0; I < 10; ++I)
        EXPECT_EQ(P->GetECGValue(Env->Time + I), 0);
    for (int I = 0; I < ECGCSPTipdef->Count; ++I)
        EXPECT_EQ(P->GetECGValue(Env->Time + 10 + I), -0.5 * ECGCSPTipdef->Values[I]);
    EXPECT_EQ(Calls, 1);
}

TEST_F(PatternRegistry, UserWaveformReplacesPattern423) {
    // A three-sample user record is played for 423. With amplitude 2 it gives 2, 4, 6 and then 0.
    TECGStoredPatternNew User;
    User.Count = 3;
    User.Values[0] = 1;
    User.Values[1] = 2;
    User.Values[2] = 3;
    Env->UserPattern = &User;
    ASSERT_TRUE(TECGFactory::StartECG(ltECGI, ceQRS, 423, 0, 0, [] { return 2.0; }));
    auto V = Run(ltECGI, 4);
    EXPECT_EQ(V, (std::vector<double>{2, 4, 6, 0}));
}

TEST_F(PatternRegistry, SICDDeviceSelectsTheSensingVectorRecords) {
    // On an SICD device, QRS patterns 32, 100, 36, 103 and 44 switch to their SICD records.
    // Pattern 76 keeps its own, and a standard device gives 32 its usual record.
    Env->DeviceType = dtSICD;
    auto Record = [&](int N) {
        auto P = std::dynamic_pointer_cast<TECGPattern>(TECGFactory::CreatePattern(N, ltDEFSVC));
        // The record is read after StartAt.
        P->StartAt(0);
        return P->GetPattern();
    };
    EXPECT_EQ(Record(32), ECGIQRSSICD);
    EXPECT_EQ(Record(100), ECGIIIQRSSICD);
    EXPECT_EQ(Record(36), ECGIQRSLSBSICD);
    EXPECT_EQ(Record(103), ECGIIIQRSRSBSICD);
    EXPECT_EQ(Record(44), ECGIQRSlvPacedSICD);
    EXPECT_EQ(Record(76), ECGIIQRS);
    Env->DeviceType = dtStandard;
    EXPECT_EQ(Record(32), ECGIQRS);
}

// A pace message with a fixed origin and time, sent through the MPPace subject to the paced QRS
// pattern.
class TMPPaceMessageForTest final : public IMPPaceMessage {
public:
    TMPPaceMessageForTest(int AOrigin, TKordavexTime ATime) : FOrigin(AOrigin), FTime(ATime) {}
    int Origin() const override { return FOrigin; }
    TKordavexTime PaceTime() const override { return FTime; }

private:
    int FOrigin;
    TKordavexTime FTime;
};

TEST_F(PatternRegistry, PacedQRSSwitchesOnAMultipointPace) {
    // The pattern hears paces only through this subject, and LBBB selects the formula given in the
    // comment further down.
    Env->MPPace = std::make_shared<TCombinedSubject>();
    Env->LBBB = true;
    const TKordavexTime T0 = Env->Time;
    // RV pace (element 28) starts the RV paced QRS; the LV pace (32) follows 20 ms later.
    ASSERT_TRUE(Start(ltECGI, 46, 0, 0, 28));
    auto P = std::dynamic_pointer_cast<TECGQRSSwitchPattern>(Env->Trace(ltECGI).FList.Item(0));
    ASSERT_TRUE(P);
    // Before any second pace, the trace plays the unswitched RV paced record.
    auto Before = Run(ltECGI, 20);
    EXPECT_EQ(Before[10], ECGIQRSrvPaced->Values[10]);
    // A pace from origin 32 arriving 20 ms after the start switches the shape.
    Env->MPPace->Notify(nkMPPace, std::make_shared<TMPPaceMessageForTest>(32, T0 + 20));
    ASSERT_TRUE(P->GetSwitched());
    EXPECT_EQ(P->GetRightLeftDif(), 20);
    // LBBB: f = 110 + trunc((20 + 20) * 0.57) = 132 ms after the start.
    EXPECT_EQ(P->GetStopTime(), T0 + 132);
    EXPECT_EQ(P->GetSwitchTime(), T0 + 20);
    // Index 19 is the last ms played before the switch at T0 + 20.
    EXPECT_EQ(P->GetSwitchIdx(), 19);
    // The first milliseconds after the switch blend from the last value into the new shape.
    auto After = Run(ltECGI, 130);
    EXPECT_NEAR(After[0], Before[19], 0.2);
    EXPECT_NEAR(After.back(), ECGIQRSrvPacedSwitched->Values[135], 0.05);
    // A repeated origin is ignored; the pattern leaves the subject when it is finished.
    Env->MPPace->Notify(nkMPPace, std::make_shared<TMPPaceMessageForTest>(28, T0 + 30));
    // Two pace events are counted: 28 from the start and 32 from the switch.
    EXPECT_EQ(P->GetNumberOfPaceEvents(), 2);
    Run(ltECGI, 10);
    // Ten more ms pass the stop time, so the trace has dropped the pattern.
    EXPECT_EQ(Env->Trace(ltECGI).FList.Count(), 0u);
}

// Where the switched QRS ends, by block and multipoint reduction: f ms after the start.
TEST_F(PatternRegistry, PacedQRSEndByBlockAndMultipointReduction) {
    struct TCase {
        bool LBBB, RBBB, Reduction;
        std::vector<std::pair<int, int>> Paces; // origin, ms after the start
        int End;                                // f; 0: the shape keeps its length
    } const Cases[] = {
        {true, false, false, {{32, 20}}, 110 + 22},          // (20 + 20) x 0.57
        {true, false, true, {{32, 20}}, 130 + 11},           // one left pace: (20 + 20) x 0.29
        {true, false, true, {{32, 20}, {33, 30}}, 110 + 34}, // x = 20 + 10 + 10
        {true, false, true, {{32, 20}, {34, 30}}, 110 + 31}, // x = 20 + 10 + 5
        {false, true, false, {{32, 20}}, 110},               // 20 - 20 = 0
        {false, true, true, {{32, 20}, {33, 30}}, 110 + 11}, // x = 20 - 10 - 10 = 0
        {false, true, false, {{32, 5}}, 110 + 8},            // (20 - 5) x 0.57
        {false, false, false, {{32, 20}}, 0},
    };
    // A new environment for each case keeps the previous case's pattern and subject out of this
    // one.
    for (const auto& C : Cases) {
        Env = std::make_shared<TTestEnvironment>();
        SetECGEnvironment(Env);
        Env->MPPace = std::make_shared<TCombinedSubject>();
        Env->LBBB = C.LBBB;
        Env->RBBB = C.RBBB;
        Env->ReductionByMPP = C.Reduction;
        const TKordavexTime T0 = Env->Time;
        ASSERT_TRUE(Start(ltECGI, 46, 0, 0, 28));
        auto P = std::dynamic_pointer_cast<TECGQRSSwitchPattern>(Env->Trace(ltECGI).FList.Item(0));
        ASSERT_TRUE(P);
        // Each pace goes to the subject at T0 plus its offset, in the listed order.
        for (auto [Origin, At] : C.Paces)
            Env->MPPace->Notify(nkMPPace, std::make_shared<TMPPaceMessageForTest>(Origin, T0 + At));
        // End is counted in ms after T0.
        if (C.End > 0)
            EXPECT_EQ(P->GetStopTime(), T0 + C.End) << C.LBBB << C.RBBB << C.Reduction << C.Paces.size();
        else // switched to the narrower shape, not shortened further
            EXPECT_EQ(P->GetStopTime(), T0 + ECGIQRSrvPacedSwitched->Count - 1);
    }
}

TEST_F(PatternRegistry, PacedTWaveSwitchesInsteadOfStartingASecondOne) {
    // Pattern 87 is started twice, 15 ms apart. The trace keeps one pattern and marks it switched.
    ASSERT_TRUE(Start(ltECGII, 87, 0, 150, 1000));
    ASSERT_TRUE(Start(ltECGII, 87, 15, 150, 1000));
    ASSERT_EQ(Env->Trace(ltECGII).FList.Count(), 1u);
    auto T = std::dynamic_pointer_cast<TECGTWaveCalculatedSwitchPattern>(Env->Trace(ltECGII).FList.Item(0));
    EXPECT_TRUE(T->GetSwitched());
    // A normal T wave is not switched: the start is refused.
    EXPECT_FALSE(Start(ltECGII, 84, 20, 150, 1000));
}

TEST_F(PatternRegistry, SteadyStateStartsAndSumsWithoutFreshMemory) {
    // One 800 ms beat: P, QRS and T on ECG II plus waves on two intracardiac traces, with all
    // three traces read every ms. Start results are not checked here.
    auto Beat = [&] {
        Start(ltECGII, 73);
        Start(ltECGII, 76, 170);
        Start(ltECGII, 84, 170, 144, 800);
        Start(ltAtrialTip, 0);
        Start(ltVentricularRightTip, 7, 170);
        Start(ltVentricularRightTip, 21, 170, 100, 800);
        for (int I = 0; I < 800; ++I) {
            Env->Trace(ltECGII).GetECGNewValue(Env->Time, false);
            Env->Trace(ltAtrialTip).GetECGNewValue(Env->Time, false);
            Env->Trace(ltVentricularRightTip).GetECGNewValue(Env->Time, false);
            ++Env->Time;
        }
    };
    for (int I = 0; I < 3; ++I)
        Beat();
    // Three warm-up beats let the pool reach its working size. Twenty more beats must not take a
    // single fresh block.
    size_t Fresh = ECGPool::FreshBlocks();
    for (int I = 0; I < 20; ++I)
        Beat();
    EXPECT_EQ(ECGPool::FreshBlocks(), Fresh);
}

TEST(PatternList, SumAddsWavesScaledAndNoiseUnscaled) {
    auto Env = std::make_shared<TTestEnvironment>();
    SetECGEnvironment(Env);
    // This test sets up its own environment and pattern registration and removes both at the end,
    // so later tests do not see them.
    RegisterECGPatterns();
    ASSERT_TRUE(TECGFactory::StartECG(ltECGI, 32, 0, 0, 0, 0));
    ASSERT_TRUE(TECGFactory::StartECG(ltECGI, 261, 0, 0, 0, 0));
    auto& L = Env->Trace(ltECGI).FList;
    // With true, the sum holds only the QRS scaled by the callback's 2 (2 × 0.577 at ms 36). With
    // false, the noise pattern 261 is added unscaled next to the scaled QRS.
    double Wave = L.Sum(Env->Time + 36, true, [](double) { return 2.0; });
    EXPECT_DOUBLE_EQ(Wave, 2 * 0.577);
    double All = L.Sum(Env->Time + 37, false, [](double) { return 2.0; });
    EXPECT_NEAR(All, 2 * ECGIQRS->Values[37] + 0.5 * std::sin(2 * 3.141592653589793 * 37 / 20), 1e-12);
    SetECGEnvironment(nullptr);
    TECGFactory::FreeInterfaces();
}

} // namespace

namespace {

TEST(RegistryEnvironment, GivesTheModelsInitialValuesWhileComponentsAreMissing) {
    // The registry is cleared and no environment is set, so ECGEnvironment falls back to the
    // registry environment itself, which answers with fixed initial values.
    TKordavexFactory::Clear();
    SetECGEnvironment(nullptr);
    RegisterECGPatterns();
    auto& E = ECGEnvironment();
    EXPECT_EQ(&E, static_cast<IECGPatternEnvironment*>(&ECGRegistryEnvironment()));
    EXPECT_EQ(E.Now(), 0);
    // No trace container is registered, so ltECGII has no trace.
    EXPECT_EQ(E.GetECG(ltECGII), nullptr);
    EXPECT_EQ(E.GetDeviceType(), dtStandard);
    EXPECT_EQ(E.GetFarfield(), efOff);
    EXPECT_EQ(E.GetAPaceCrossTalkAmplitude(), ecOff);
    EXPECT_EQ(E.GetPRInterval(), 170);
    EXPECT_FALSE(E.GetLBBB());
    EXPECT_FALSE(E.VentricularTachyActive());
    EXPECT_EQ(E.GetQTInterval(1000), 390);
    EXPECT_EQ(E.GetPacedQTInterval(1000), 420);
    EXPECT_EQ(E.GetBBBQRSWidth(), 160);
    EXPECT_EQ(E.GetAPaceCrosstalkWidth(), 80);
    EXPECT_EQ(E.GetTWaveAmplitudeType(), twNormal);
    EXPECT_EQ(E.GetOnMPPace(), nullptr);
    EXPECT_EQ(E.GetUserPattern(423), nullptr);
    // Without a container there is no trace: a start does nothing and reports so.
    EXPECT_FALSE(TECGFactory::StartECG(ltECGII, 76, 0, 0, 0, 0));
    TECGFactory::FreeInterfaces();
}

} // namespace
