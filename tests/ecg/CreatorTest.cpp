// The creators of the calculated patterns against their formulas.
#include "TestEnvironment.h"

#include "ecg/CalculatedPatterns.h"
#include "ecg/EmiCreators.h"
#include "ecg/TWaveCreators.h"
#include "ecg/TachycardiaCreators.h"
#include "ecg/generated/PatternTables.h"

#include <cmath>
#include <numbers>

namespace {

using Creators = TPatternFixture;
constexpr double Pi = std::numbers::pi;

// A QRS-class pattern with a fixed last value, to put a T wave behind.
class TFixedQRS final : public TECGQRSPattern {
public:
    // Count 80 makes the QRS span samples 0 to 79 once it starts at 0, so a T wave behind it reads
    // its last value from index 79; only that sample is set here.
    explicit TFixedQRS(double ALast) : TECGQRSPattern(ltECGII) {
        FRecord.Count = 80;
        FRecord.Values[79] = ALast;
    }

protected:
    // The base class reads its samples through FECGPattern, so it is pointed at the record this
    // object owns and that lives as long as the pattern.
    void SelectPattern() override { FECGPattern = &FRecord; }
    TECGStoredPatternNew FRecord;
};

// The T wave starts 100 ms in, with QT 400. From 80 to 99 it holds the QRS's last value as the ST
// level. The next 30 ms blend that level into the plain shape, and from 130 to 400 it equals the
// surface built without a QRS. After 400 it is zero.
TEST_F(Creators, TWaveContinuesTheSTLevelAndBlendsIntoItsShapeOver30Ms) {
    auto Q = std::make_shared<TFixedQRS>(-0.3);
    Q->StartAt(0); // ends at 79
    Env->QT = 400;
    // The same surface without a QRS gives the plain shape that the blend is measured against.
    TTWaveSurface Blended(0, 100, 1000, Q, false, KTWaveNormal[1]);
    Blended.Init();
    TTWaveSurface Plain(0, 100, 1000, nullptr, false, KTWaveNormal[1]);
    Plain.Init();
    EXPECT_EQ(Blended.GetLastQRSValue(), -0.3);
    EXPECT_EQ(Blended.ECGValue(79), 0.0);  // still the QRS
    EXPECT_EQ(Blended.ECGValue(80), -0.3); // ST segment
    EXPECT_EQ(Blended.ECGValue(99), -0.3);
    EXPECT_DOUBLE_EQ(Blended.ECGValue(100), -0.3); // first T millisecond: exactly the QRS level
    // W runs from 29 at D = 101 down to 0 at D = 130. At D = 115, W = 15, so the value is half of
    // -0.3 plus half of the plain sample.
    for (int D = 101; D < 130; ++D) {
        double S = Plain.ECGValue(D);
        double W = 30 - (D - 100);
        EXPECT_NEAR(Blended.ECGValue(D), W * -0.3 / 30 + (30 - W) * S / 30, 1e-12) << D;
    }
    for (int D = 130; D <= 400; ++D)
        EXPECT_DOUBLE_EQ(Blended.ECGValue(D), Plain.ECGValue(D)) << D;
    EXPECT_EQ(Blended.ECGValue(401), 0.0);
    EXPECT_EQ(Blended.GetStopTime(), 400);
}

// A start at 144 with QT 150 would leave 6 ms. The interval grows to 164 = 144 + 20.
TEST_F(Creators, TWaveLastsAtLeast20MsAndPeaksAtItsFactor) {
    Env->QT = 150;
    TTWaveSurface T(0, 144, 1000, nullptr, false, KTWaveNormal[1]);
    T.Init();
    EXPECT_EQ(T.GetQTInterval(), 164);
    Env->QT = 400;
    TTWaveSurface U(0, 100, 1000, nullptr, false, KTWaveNormal[1]);
    U.Init();
    // Tm = 100 + round(300 * 0.667) = 100 + round(200.1) = 300, so the peak lies two thirds of the
    // way from the start at 100 to QT 400. It is expected at (12 + 12) * 0.009956 = 0.238944.
    EXPECT_EQ(U.GetTm(), 100 + static_cast<int>(std::lround(300 * 0.667)));
    // Peak: triangle A1*S plus parabola A2*S.
    EXPECT_NEAR(U.ECGValue(U.GetTm()), (12 + 12) * 0.009956, 1e-12);
    EXPECT_NEAR(U.ECGValue(400), 0.0, 1e-12);
}

// A 1000 ms cycle gives a resting QT of 390. The law gives the same value at 3000 and 5000 ms. The
// paced ventricular T wave gives 420 at the same 1000 ms cycle.
TEST_F(Creators, TWaveQTFollowsTheRestingRateLaw) {
    EXPECT_EQ(ECGRestingQTInterval(1000), 390);
    EXPECT_EQ(ECGRestingQTInterval(3000), ECGRestingQTInterval(5000));
    TTWaveVpaced P(0, 100, 1000, nullptr);
    P.Init();
    EXPECT_EQ(P.GetQTInterval(), 420);
}

// Only a surface built with true as its fifth argument takes its scale from the amplitude type.
// One built with false keeps 0.009956 for every type. High angle holds only for the standard
// device: under S-ICD the type gives scale 0.01 and no high angle.
TEST_F(Creators, TWaveAmplitudeTypesSetScaleAndHighAngle) {
    struct {
        TWaveAmplitudeType Type;
        TDeviceTypeEnum Device;
        double Scale;
        bool HighAngle;
    } Cases[] = {{twNormal, dtStandard, 0.005, false},  {twMedium, dtStandard, 0.01, false},
                 {twLarge, dtStandard, 0.02, false},    {twExtraLarge, dtStandard, 0.03, false},
                 {twHighAngle, dtStandard, 0.04, true}, {twHighAngle, dtSICD, 0.01, false}};
    for (auto C : Cases) {
        Env->TWaveType = C.Type;
        Env->DeviceType = C.Device;
        TTWaveSurface Changing(0, 100, 1000, nullptr, true, KTWaveNormal[0]);
        Changing.Init();
        EXPECT_DOUBLE_EQ(Changing.GetScale(), C.Scale) << C.Type;
        EXPECT_EQ(Changing.GetHighAngle(), C.HighAngle) << C.Type;
        TTWaveSurface Fixed(0, 100, 1000, nullptr, false, KTWaveNormal[0]);
        Fixed.Init();
        EXPECT_DOUBLE_EQ(Fixed.GetScale(), 0.009956);
        TTWaveV V(0, 100, 1000, nullptr);
        V.Init();
        // Indexed by the enum value, so the table follows the type order normal to high angle.
        // Both high angle rows read 0.728.
        static constexpr double VScale[] = {0.104, 0.364, 0.728, 1.04, 0.728};
        EXPECT_DOUBLE_EQ(V.GetScale(), VScale[C.Type]);
    }
    // S-ICD with high angle: lead III's own scale and the stored record.
    Env->TWaveType = twHighAngle;
    Env->DeviceType = dtSICD;
    TTWaveSurface III(0, 100, 1000, nullptr, true, KTWaveNormal[2]);
    III.Init();
    EXPECT_DOUBLE_EQ(III.GetScale(), 0.0135);
    EXPECT_TRUE(III.UsesStoredRecord());
    // The surface is built under high angle, but Init runs after the type is back to normal with
    // the device still S-ICD. The right bundle table still makes it use its stored record.
    TTWaveSurface RSB(0, 100, 1000, nullptr, false, KTWaveRSB[0]);
    Env->TWaveType = twNormal;
    RSB.Init();
    EXPECT_TRUE(RSB.UsesStoredRecord());
}

TEST_F(Creators, SVCChannelChangesLeadITWaveAmplitude) {
    Env->TWaveType = twLarge;
    ASSERT_TRUE(Start(ltDEFSVC, 48, 0, 144, 1000));
    ASSERT_TRUE(Start(ltECGI, 48, 0, 144, 1000));
    // Reads the creator of the first pattern of the location's trace.
    auto Scale = [&](TECGLocationType L) {
        auto P = std::dynamic_pointer_cast<TECGCalculatedPattern>(Env->Trace(L).FList.Item(0));
        return std::dynamic_pointer_cast<TTWavePatternCreator>(P->GetCreator())->GetScale();
    };
    EXPECT_DOUBLE_EQ(Scale(ltDEFSVC), 0.02);
    EXPECT_DOUBLE_EQ(Scale(ltECGI), 0.009956);
}

// The envelope repeats every 5700 ms, which is 19 cycles of 300 ms. Half a period, 2850 ms, away
// it differs by more than 0.1.
TEST_F(Creators, TorsadeEnvelopeSpans19Cycles) {
    TTorsadeDePointes T(0, 300, 0, false);
    T.Init();
    EXPECT_NEAR(T.Envelope(1234), T.Envelope(1234 + 5700), 1e-12);
    EXPECT_GT(std::abs(T.Envelope(1234) - T.Envelope(1234 + 2850)), 0.1);
    // (sin^4 - 0.5) times the envelope.
    double E = 0.6 * std::sin(2 * Pi * 150 / 5700.0);
    EXPECT_NEAR(T.ECGValue(150), (1 - 0.5) * E, 1e-12);
    // This variant, checked every 37 ms over one period, never goes below zero.
    TTorsadeDePointes Fine(0, 300, 1, true);
    Fine.Init();
    for (int t = 0; t < 5700; t += 37)
        EXPECT_GE(Fine.Envelope(t), 0.0);
}

// The step sits at a third of the 300 ms cycle, between 99 and 100. With the 0.2 sine removed and
// the result divided by A, the level goes from 0.99 to 1.67 * 2 / 3, about 1.113.
TEST_F(Creators, AtrialFlutterStepsAtOneThirdOfTheCycle) {
    TAtrialFlutter G(0, 300, 1);
    G.Init();
    double A = 0.17;
    double Before = G.ECGValue(99) / A - 0.2 * std::sin(2 * Pi * 99 / 300);
    double After = G.ECGValue(100) / A - 0.2 * std::sin(2 * Pi * 100 / 300);
    EXPECT_NEAR(Before, 0.99, 1e-9);
    EXPECT_NEAR(After, 1.67 * 2 / 3, 1e-9);
    EXPECT_EQ(G.GetStopTime(), 300);
    EXPECT_EQ(G.ECGValue(301), 0.0);
}

// The fibrillation amplitude is drawn from [0.04, 0.08), and the value at 100 equals it. Twenty
// polymorphic VT draws each pick one of four records and a factor in [0.25, 0.5). The value at 125
// of a 250 ms pattern is 1.2 times the factor times the record resampled at 125.
TEST_F(Creators, AtrialFibrillationAndPolymorphicVTDrawTheirRandomness) {
    TAtrialFibrillation A(0, 200, 2);
    A.Init();
    EXPECT_GE(A.GetAmplitude(), 0.04);
    EXPECT_LT(A.GetAmplitude(), 0.08);
    EXPECT_NEAR(A.ECGValue(100), A.GetAmplitude(), 1e-12);
    for (int I = 0; I < 20; ++I) {
        TPolyMorphousVT P(0, 250, 1);
        P.Init();
        EXPECT_GE(P.GetType(), 0);
        EXPECT_LT(P.GetType(), 4);
        EXPECT_GE(P.GetRandom(), 0.25);
        EXPECT_LT(P.GetRandom(), 0.5);
        const TECGStoredPatternNew* Records[] = {ECGIIPolyMorphousVT1, ECGIIPolyMorphousVT2,
                                                 ECGIIPolyMorphousVT3, ECGIIPolyMorphousVT4};
        const auto& R = *Records[P.GetType()];
        EXPECT_NEAR(P.ECGValue(125),
                    1.2 * P.GetRandom() * TECGCalculatedPatternCreator::Resample(125, 250, R), 1e-12);
    }
}

// The fibrillation is open-ended and starts with the second coarse record at a factor in [0.75,
// 1). With VFCoarse cleared, reading past the first record's Count samples makes the next record
// one of the three fine ones.
TEST_F(Creators, VentricularFibrillationPlaysRecordsBackToBack) {
    TVentricularFibrillation V(0, 0, 1);
    V.Init();
    EXPECT_EQ(V.GetStopTime(), KECGOpenEnd);
    EXPECT_EQ(V.GetCurrentRecord(), ECGVentricularFibrillationCoarse2);
    int First = ECGVentricularFibrillationCoarse2->Count;
    double Amp = V.ECGValue(100) / ECGVentricularFibrillationCoarse2->Values[100];
    EXPECT_GE(Amp, 0.75);
    EXPECT_LT(Amp, 1.0);
    Env->VFCoarse = false;
    for (int D = 0; D <= First; ++D)
        V.ECGValue(D);
    const auto* Next = V.GetCurrentRecord();
    EXPECT_TRUE(Next == ECGVentricularFibrillationFine1 || Next == ECGVentricularFibrillationFine2 ||
                Next == ECGVentricularFibrillationFine3);
    // Lead I begins 10 ms after the others.
    TVentricularFibrillation I(0, 0, 0);
    I.Init();
    EXPECT_EQ(I.ECGValue(9), 0.0);
    EXPECT_NE(I.ECGValue(15), 0.0);
}

// 50 Hz is a 20 ms period, so the value is 5 sin(2 pi D / 20). The 60 Hz creator reduces D modulo
// 1000, so its phase restarts every second: D = 1234567 is taken as 567.
TEST_F(Creators, MainsHumAt50And60Hz) {
    TECGEMI50Hz5mvCreator A(0);
    A.Init();
    TECGEMI60Hz05mvCreator B(0);
    B.Init();
    for (int D : {0, 3, 5, 17, 1234567}) {
        EXPECT_NEAR(A.ECGValue(D), 5 * std::sin(2 * Pi * D / 20.0), 1e-9) << D;
        EXPECT_NEAR(B.ECGValue(D), 0.5 * std::sin(2 * Pi * 60 * (D % 1000) / 1000.0), 1e-9) << D;
    }
    // With the EMI frequency at 60 Hz, pattern 260 on the atrial tip builds the 60 Hz 5 mV
    // creator, with no end.
    Env->EMIFrequency = ef60Hz;
    ASSERT_TRUE(Start(ltAtrialTip, 260));
    auto P = std::dynamic_pointer_cast<TECGCalculatedPattern>(Env->Trace(ltAtrialTip).FList.Item(0));
    EXPECT_TRUE(std::dynamic_pointer_cast<TECGEMI60Hz5mvCreator>(P->GetCreator()));
    EXPECT_EQ(P->GetStopTime(), KECGOpenEnd);
}

// Over 20 s, each D gives the same value twice and stays within 15. Each nonzero run keeps one
// level and, where it ends, lasts at most 9 ms, and there are more than 50 runs. The S-ICD
// artefact stays within 15 * 0.6 = 9 and has 9 to 14 rising edges in 40 s.
TEST_F(Creators, ArtefactsAreRectangularStepsAndRepeatTheirValue) {
    TECGEMIArtefactCreator A(0, 100);
    A.Init();
    int Steps = 0, Length = 0;
    double Level = 0;
    for (int D = 0; D < 20000; ++D) {
        double V = A.ECGValue(D);
        EXPECT_EQ(A.ECGValue(D), V);
        EXPECT_LE(std::abs(V), 15.0);
        if (V != 0) {
            if (Length == 0) {
                ++Steps;
                Level = V;
            }
            EXPECT_EQ(V, Level);
            ++Length;
        } else {
            if (Length) {
                EXPECT_LE(Length, 9);
            }
            Length = 0;
        }
    }
    EXPECT_GT(Steps, 50);
    TECGEMISICDArtefactCreator S(0);
    S.Init();
    int SSteps = 0;
    double Prev = 0;
    for (int D = 0; D < 40000; ++D) {
        double V = S.ECGValue(D);
        EXPECT_LE(std::abs(V), 15 * 0.6);
        if (V != 0 && Prev == 0) ++SSteps;
        Prev = V;
    }
    EXPECT_GE(SSteps, 9);
    EXPECT_LE(SSteps, 14);
}

// Over 30 s the noise stays within 3.5 and the wire noise within 19. The wire noise passes through
// its group break state at least once.
TEST_F(Creators, NoiseAndWireNoiseStayWithinTheirBounds) {
    TECGEMINoiseCreator N(0);
    N.Init();
    TECGEMIWireNoiseCreator W(0);
    W.Init();
    bool SawGroupBreak = false;
    for (int D = 0; D < 30000; ++D) {
        EXPECT_LE(std::abs(N.ECGValue(D)), 3.5);
        EXPECT_LE(std::abs(W.ECGValue(D)), 19.0 + 1e-9);
        SawGroupBreak |= W.GetState() == disGroupbreak;
    }
    EXPECT_TRUE(SawGroupBreak);
}

} // namespace
