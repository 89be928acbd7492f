// The container's channel record: trace sums, lead III, device routing, limb electrodes, pace
// spike, aborts and the error handling of a failing trace.
#include "ContainerFixture.h"
#include "core/KordavexError.h"
#include "ecg/generated/PatternTables.h"

#include <cmath>
#include <fstream>
#include <numbers>

namespace {

// The records hold volts, so a millivolt is 0.001. The table values are divided by 1000 for the
// same reason.
constexpr float KmV = 0.001f;

// A pattern whose value cannot be computed.
class TBrokenPattern final : public IECGPattern {
public:
    // Active from 0 with an open end and never finished, so its trace asks it for a value on every
    // cycle.
    bool IsActiveAt(TKordavexTime) const override { return true; }
    TECGClassEvent GetECGClassEvent() const override { return ceQRS; }
    // Each request throws, so lead II fails on every cycle of the failing trace test.
    double GetECGValue(TKordavexTime) override { throw EKordavexError("broken waveform"); }
    int GetScalingKind() const override { return KScaleByLocation; }
    TKordavexTime GetStartTime() const override { return 0; }
    TKordavexTime GetStopTime() const override { return KECGOpenEnd; }
    bool IsFinishedAt(TKordavexTime) const override { return false; }
    double GetRandomTachyAmplitude() const override { return 0; }
    bool StartReplacing(int, int, int, TKordavexTime) override { return false; }
    bool Start(int, int, int, TKordavexTime) override { return false; }
    bool StartWithAmplitude(int, TECGClassEvent, const TECGAmplitudeFunc&, int) override { return false; }
    void SetStopTime(TKordavexTime) override {}
    void SetSign(int) override {}
};

// Compares exactly against 0.0f; an empty array counts as all zero.
bool AllZero(const TWaveData& W) {
    for (float V : W)
        if (V != 0.0f) return false;
    return true;
}

} // namespace

using ECGContainerTest = TContainerFixture;

// With nothing started, 300 cycles give 300 stored and 300 box records. They are timed 1 to 300
// because the first cycle is time 1, and the storage spans the same range.
TEST_F(ECGContainerTest, WithoutPatternsEveryChannelIsZero) {
    RunUntil(300);
    ASSERT_EQ(Log->Stored.size(), 300u);
    ASSERT_EQ(Log->Box.size(), 300u);
    for (size_t I = 0; I < Log->Stored.size(); ++I) {
        EXPECT_EQ(Log->Stored[I].SimulationTime, TKordavexTime(I + 1));
        EXPECT_TRUE(AllZero(Log->Stored[I].WaveData)) << "stored, t = " << I + 1;
        EXPECT_TRUE(AllZero(Log->Box[I].WaveData)) << "box, t = " << I + 1;
        EXPECT_FALSE(Log->Stored[I].Pace.Active);
    }
    EXPECT_EQ(Storage->GetMaxStorageTime(), 300);
    EXPECT_EQ(Storage->GetMinStorageTime(), 1);
}

TEST_F(ECGContainerTest, SurfaceWavesReachTheirLeadsAndLeadIIIIsIIMinusI) {
    // A P wave, then a QRS 150 ms later, then its T wave.
    const TKordavexTime P = Now() + 1;
    ASSERT_TRUE(Start(ltECGI, 26));
    ASSERT_TRUE(Start(ltECGII, 73));
    RunUntil(P + 149);
    const TKordavexTime Q = Now() + 1;
    ASSERT_TRUE(Start(ltECGI, 32));
    ASSERT_TRUE(Start(ltECGII, 76));
    // These T wave starts use the 144 argument, so the T peak is searched from Q + 144 onward.
    ASSERT_TRUE(Start(ltECGI, 48, 1, 144, 882));
    ASSERT_TRUE(Start(ltECGII, 84, 1, 144, 882));
    RunUntil(Q + 700);

    // The stored samples are the patterns' samples in volts.
    EXPECT_FLOAT_EQ(Log->StoredAt(P + 35).WaveData[hcLeadII], float(ECGIIPantegrad->Values[35] / 1000));
    EXPECT_FLOAT_EQ(Log->StoredAt(Q + 36).WaveData[hcLeadII], float(ECGIIQRS->Values[36] / 1000));
    EXPECT_FLOAT_EQ(Log->StoredAt(Q + 71).WaveData[hcLeadI], float(ECGIQRS->Values[71] / 1000));
    float TPeak = 0;
    for (TKordavexTime T = Q + 144; T < Q + 600; ++T)
        TPeak = std::max(TPeak, Log->StoredAt(T).WaveData[hcLeadII]);
    EXPECT_GT(TPeak, 0.05f * KmV) << "a T wave follows the QRS on lead II";

    bool Nonzero = false;
    for (const auto& R : Log->Stored) {
        const auto& W = R.WaveData;
        // Exact float equality: lead III is computed from the two stored leads, not drawn from a
        // pattern of its own.
        EXPECT_EQ(W[hcLeadIII], W[hcLeadII] - W[hcLeadI]) << "t = " << R.SimulationTime;
        Nonzero = Nonzero || W[hcLeadIII] != 0.0f;
    }
    EXPECT_TRUE(Nonzero);
}

// For example, stored I = 1 and II = 2 make III = 1. The box then gets -(2 + 1) / 3 = -1, (1 + 2)
// / 3 = 1 and (1 - 1) / 3 = 0.
TEST_F(ECGContainerTest, TheBoxGetsTheLimbElectrodesOfTheStoredLeads) {
    ASSERT_TRUE(Start(ltECGI, 32));
    ASSERT_TRUE(Start(ltECGII, 76));
    RunUntil(100);
    for (size_t I = 0; I < Log->Stored.size(); ++I) {
        const auto& S = Log->Stored[I].WaveData;
        const auto& B = Log->Box[I].WaveData;
        const float LI = S[hcLeadI], LII = S[hcLeadII], LIII = S[hcLeadIII];
        EXPECT_FLOAT_EQ(B[hcLeadI], -(LII + LIII) / 3.0f);
        EXPECT_FLOAT_EQ(B[hcLeadII], (LI + LII) / 3.0f);
        EXPECT_FLOAT_EQ(B[hcLeadIII], (LIII - LI) / 3.0f);
        // The three limb signals sum to zero, as potentials against their mean do.
        EXPECT_NEAR(B[hcLeadI] + B[hcLeadII] + B[hcLeadIII], 0.0f, 1e-9f);
    }
}

TEST_F(ECGContainerTest, IntracardiacChannelsCarryTheirElectrograms) {
    ASSERT_TRUE(Start(ltAtrialTip, 0));
    // A delay of 120 puts index 18 of the RV pattern at time 138. By then the atrial channel is
    // already back to zero, and at 11 the RV channel is still zero.
    ASSERT_TRUE(Start(ltVentricularRightTip, 7, 120));
    RunUntil(300);
    // No amplitude component yet: factor 1, the stored shapes as they are.
    EXPECT_FLOAT_EQ(Log->StoredAt(1 + 10).WaveData[hcAtrialTip], float(ECGAantegrad->Values[10] / 1000));
    EXPECT_LT(Log->StoredAt(1 + 10).WaveData[hcAtrialTip], -3.9f * KmV);
    EXPECT_FLOAT_EQ(Log->StoredAt(120 + 18).WaveData[hcRVTip], float(ECGRVNorm->Values[18] / 1000));
    EXPECT_EQ(Log->StoredAt(120 + 18).WaveData[hcAtrialTip], 0.0f);
    EXPECT_EQ(Log->StoredAt(11).WaveData[hcRVTip], 0.0f);
}

// The level at 19 is more than 9 mV below zero. At 48, where I = 29, the ramp reaches zero, and
// every record up to 80 stays there.
TEST_F(ECGContainerTest, AnAbortedTraceReturnsToZeroIn30Ms) {
    ASSERT_TRUE(Start(ltVentricularRightTip, 7));
    RunUntil(1 + 18);
    const float Level = Log->StoredAt(19).WaveData[hcRVTip];
    ASSERT_LT(Level, -9.0f * KmV);
    // Between two cycles, as a command does it: the way back starts at the last record's time.
    Container->AbortVentricularECG();
    RunUntil(80);
    // From the level at the abort down to zero in a straight line: 28/30, 27/30, ... 0.
    for (int I = 1; I < 30; ++I)
        EXPECT_NEAR(Log->StoredAt(19 + I).WaveData[hcRVTip], Level * float(29 - I) / 30.0f, 1e-7f) << I;
    for (TKordavexTime T = 48; T <= 80; ++T)
        EXPECT_EQ(Log->StoredAt(T).WaveData[hcRVTip], 0.0f) << T;
    EXPECT_EQ(Container->Trace(hcRVTip)->PatternCount(), 0u) << "the finished patterns are gone";
}

// The RV trace holds two starts. AbortECG(false) removes the QRS, but the second start keeps
// writing: more than 25 of the 51 records from 50 to 100 are nonzero. Only AbortEmi empties the
// trace, at once and without a ramp.
TEST_F(ECGContainerTest, AbortKeepsInterferenceUntilItsOwnAbort) {
    ASSERT_TRUE(Start(ltVentricularRightTip, 7));
    ASSERT_TRUE(Start(ltVentricularRightTip, 274));
    RunUntil(10);
    Container->GetECG(ltVentricularRightTip)->AbortECG(false);
    RunUntil(100);
    EXPECT_EQ(Container->GetECG(ltVentricularRightTip)->GetQRSPattern(100), nullptr);
    int Noisy = 0;
    for (TKordavexTime T = 50; T <= 100; ++T)
        Noisy += Log->StoredAt(T).WaveData[hcRVTip] != 0.0f;
    EXPECT_GT(Noisy, 25) << "the interference runs on";
    Container->AbortEmi(hcRVTip);
    EXPECT_EQ(Container->Trace(hcRVTip)->PatternCount(), 0u);
    RunUntil(110);
    for (TKordavexTime T = 101; T <= 110; ++T)
        EXPECT_EQ(Log->StoredAt(T).WaveData[hcRVTip], 0.0f);
}

TEST_F(ECGContainerTest, AShockResponseHidesTheOtherWavesOfItsLeadFor500Ms) {
    const TKordavexTime S = Now() + 1;
    ASSERT_TRUE(Start(ltECGI, 280, 1, 1)); // orientation +1: -60 mV
    ASSERT_TRUE(Start(ltECGI, 32, 100));
    ASSERT_TRUE(Start(ltECGII, 76, 100));
    RunUntil(S + 600);
    for (TKordavexTime T = S; T < S + 500; ++T)
        EXPECT_FLOAT_EQ(Log->StoredAt(T).WaveData[hcLeadI], -0.060f) << T;
    // The QRS runs on: lead II shows it, lead I only after the shock response.
    EXPECT_FLOAT_EQ(Log->StoredAt(S + 99 + 36).WaveData[hcLeadII], float(ECGIIQRS->Values[36] / 1000));
    EXPECT_EQ(Log->StoredAt(S + 500).WaveData[hcLeadI], 0.0f);
    // Lead III follows the derived rule through the shock too.
    EXPECT_FLOAT_EQ(Log->StoredAt(S + 10).WaveData[hcLeadIII], 0.060f);
}

// The spike goes to the box alone, over three records weighted 1, -2/3 and -1/3. The weights sum
// to zero, so it leaves no offset. Channel 10 (lead III) takes G10, 11 takes G11 and 12 takes G12.
// Only a bipolar pace on the standard device uses the small gains; a unipolar pace, or a temporary
// device even bipolar, uses the large ones.
TEST_F(ECGContainerTest, APaceGivesExactlyThreeLimbSamples) {
    struct TCase {
        TDeviceTypeEnum Device;
        bool Bipolar;
        float G10, G11, G12;
    };
    const TCase Cases[] = {
        {dtStandard, true, 0.00065f, -0.00055f, -0.0001f},
        {dtStandard, false, 0.004f, -0.013f, 0.009f},
        {dtTemporary, true, 0.004f, -0.013f, 0.009f},
    };
    for (const auto& C : Cases) {
        Device->Value = C.Device;
        // Ten cycles between cases let the previous spike end first.
        RunUntil(Now() + 10);
        const TKordavexTime T = Now() + 1;
        // The electrode reports during the network's step, before the container acts.
        Container->Pace(2, psHardware, C.Bipolar);
        RunUntil(T + 10);
        const float W[] = {1.0f, -2.0f / 3.0f, -1.0f / 3.0f};
        for (int I = 0; I < 3; ++I) {
            const auto& B = Log->BoxAt(T + I).WaveData;
            EXPECT_FLOAT_EQ(B[hcLeadIII], W[I] * C.G10) << I;
            EXPECT_FLOAT_EQ(B[hcLeadII], W[I] * C.G11) << I;
            EXPECT_FLOAT_EQ(B[hcLeadI], W[I] * C.G12) << I;
        }
        for (TKordavexTime X = T + 3; X <= T + 10; ++X)
            EXPECT_TRUE(AllZero(Log->BoxAt(X).WaveData)) << X;
        EXPECT_TRUE(Log->StoredAt(T).Pace.Active);
        EXPECT_EQ(Log->StoredAt(T).Pace.Origin(2), psHardware);
        EXPECT_FALSE(Log->StoredAt(T + 1).Pace.Active) << "the pace part lasts one record";
        EXPECT_TRUE(AllZero(Log->StoredAt(T).WaveData)) << "the display shows no spike of its own";
    }
}

// The second pace, one cycle later, restarts the three-record sequence at T + 1 with full weight.
// Since the first was bipolar and the second unipolar, it uses the unipolar gain, -0.013. The
// sequence ends at T + 4.
TEST_F(ECGContainerTest, ASecondPaceRestartsTheSpikeBipolarOnlyIfBothWere) {
    const TKordavexTime T = Now() + 1;
    Container->Pace(1, psSoftware, true);
    Step();
    Container->Pace(2, psSoftware, false);
    RunUntil(T + 6);
    EXPECT_FLOAT_EQ(Log->BoxAt(T).WaveData[hcLeadII], -0.00055f);
    EXPECT_FLOAT_EQ(Log->BoxAt(T + 1).WaveData[hcLeadII], -0.013f) << "restarted, now unipolar";
    EXPECT_FLOAT_EQ(Log->BoxAt(T + 2).WaveData[hcLeadII], -0.013f * -2.0f / 3.0f);
    EXPECT_FLOAT_EQ(Log->BoxAt(T + 3).WaveData[hcLeadII], -0.013f * -1.0f / 3.0f);
    EXPECT_EQ(Log->BoxAt(T + 4).WaveData[hcLeadII], 0.0f);

    // Unipolar first, bipolar second: stays unipolar.
    const TKordavexTime U = Now() + 1;
    Container->Pace(3, psHardware, false);
    Step();
    Container->Pace(10, psHardware, true);
    RunUntil(U + 3);
    EXPECT_FLOAT_EQ(Log->BoxAt(U + 1).WaveData[hcLeadII], -0.013f);
}

// Electrodes 1 to 10 in turn, four cycles apart, so each spike has ended before the next. Every
// electrode's origin is recorded, but only 1, 2, 3 and 10 make the pace active and put a spike in
// the box.
TEST_F(ECGContainerTest, OnlyAtrialVentricularAndConductionSystemPacesMakeASpike) {
    for (int E = 1; E <= 10; ++E) {
        const TKordavexTime T = Now() + 1;
        Container->Pace(E, psHardware, false);
        RunUntil(T + 4);
        const bool Spike = E <= 3 || E == 10;
        EXPECT_EQ(Log->StoredAt(T).Pace.Active, Spike) << E;
        EXPECT_EQ(Log->StoredAt(T).Pace.Origin(E), psHardware) << E;
        EXPECT_EQ(Log->BoxAt(T).WaveData[hcLeadII] != 0.0f, Spike) << E;
    }
}

// Each block starts its patterns at a fresh time T0 and reads them K later. With the delay of 1,
// that is each pattern's index K - 1.
TEST_F(ECGContainerTest, DeviceRouting) {
    // Shock-channel P waves, an atrial electrogram and a ventricular one on every location.
    auto StartAll = [this] {
        ASSERT_TRUE(Start(ltDEFRV, 283));
        ASSERT_TRUE(Start(ltDEFSVC, 284));
        ASSERT_TRUE(Start(ltAtrialTip, 0));
        ASSERT_TRUE(Start(ltAtrialRing, 278));
        ASSERT_TRUE(Start(ltVentricularRightRing, 279));
        ASSERT_TRUE(Start(ltCSPTip, ceQRS, 415, 1, 0, [] { return 0.5; }));
        ASSERT_TRUE(Start(ltCSPRing, ceQRS, 420, 1, 0, [] { return 0.25; }));
        ASSERT_TRUE(Start(ltECGI, 32));
    };
    const TKordavexTime K = 40; // inside every pattern
    {
        // Under S-ICD the display copies the RV and SVC coils to the RV tip and ring. The box gets
        // them negated and zeroes channels 0 to 3 and 6 to 9.
        Device->Value = dtSICD;
        StartAll();
        RunUntil(K);
        const auto& S = Log->StoredAt(K).WaveData;
        const auto& B = Log->BoxAt(K).WaveData;
        ASSERT_NE(S[hcRVCoil], 0.0f);
        ASSERT_NE(S[hcSVCCoil], 0.0f);
        EXPECT_EQ(S[hcRVTip], S[hcRVCoil]) << "display: shock vectors copied to the RV channels";
        EXPECT_EQ(S[hcRVRing], S[hcSVCCoil]);
        EXPECT_NE(S[hcAtrialTip], 0.0f);
        EXPECT_EQ(B[hcRVTip], -S[hcRVCoil]) << "box: negated shock vectors";
        EXPECT_EQ(B[hcRVRing], -S[hcSVCCoil]);
        for (int C : {0, 1, 2, 3, 6, 7, 8, 9})
            EXPECT_EQ(B[size_t(C)], 0.0f) << C;
        EXPECT_NE(B[hcLeadII], 0.0f) << "the limb electrodes still go";
    }
    {
        RunUntil(1000);
        // A temporary device zeroes the atrial and RV rings but keeps the atrial tip.
        Device->Value = dtTemporary;
        const TKordavexTime T0 = Now();
        StartAll();
        RunUntil(T0 + K);
        const auto& S = Log->StoredAt(T0 + K).WaveData;
        EXPECT_EQ(S[hcAtrialRing], 0.0f);
        EXPECT_EQ(S[hcRVRing], 0.0f);
        EXPECT_NE(S[hcAtrialTip], 0.0f);
    }
    {
        RunUntil(2000);
        // Under CSP the RV tip and ring records equal the conduction system patterns alone, scaled
        // by their amplitude functions 0.5 and 0.25.
        Device->Value = dtCSP;
        const TKordavexTime T0 = Now();
        StartAll();
        RunUntil(T0 + K);
        const auto& S = Log->StoredAt(T0 + K).WaveData;
        EXPECT_FLOAT_EQ(S[hcRVTip], float(0.5 * ECGIntraCardiacQRS->Values[K - 1] / 1000));
        EXPECT_FLOAT_EQ(S[hcRVRing], float(0.25 * ECGIntraCardiacQRSRingPaced->Values[K - 1] / 1000));
    }
}

TEST_F(ECGContainerTest, AFailingTraceZeroesOnlyItsChannelAndIsLogged) {
    ASSERT_TRUE(Start(ltECGI, 32));
    ASSERT_TRUE(Start(ltAtrialTip, 0));
    // Sets the rhythm whose description the error entries carry.
    Rhythm->Rhythms = THeartRhythms{hrSinus};
    Container->GetECG(ltECGII)->StartECG(std::make_shared<TBrokenPattern>());
    RunUntil(40);
    for (TKordavexTime T = 1; T <= 40; ++T)
        EXPECT_EQ(Log->StoredAt(T).WaveData[hcLeadII], 0.0f);
    EXPECT_FLOAT_EQ(Log->StoredAt(37).WaveData[hcLeadI], float(ECGIQRS->Values[36] / 1000));
    EXPECT_FLOAT_EQ(Log->StoredAt(11).WaveData[hcAtrialTip], float(ECGAantegrad->Values[10] / 1000));
    // Lead III is derived from what the channels got.
    EXPECT_EQ(Log->StoredAt(37).WaveData[hcLeadIII], -Log->StoredAt(37).WaveData[hcLeadI]);
    const std::string Text = ErrorLogText();
    EXPECT_NE(Text.find("TECGII broken waveform"), std::string::npos) << Text;
    EXPECT_NE(Text.find("SimulationTime: 1 Channel: 11"), std::string::npos) << Text;
    EXPECT_NE(Text.find("SimulationTime: 40 Channel: 11"), std::string::npos);
    EXPECT_NE(Text.find("Rhythm: Sinus"), std::string::npos);
    EXPECT_EQ(Text.find("Channel: 12"), std::string::npos);
}

// Checked before any cycle runs, so it goes by the scheduled start 10 and the QRS record's Count.
TEST_F(ECGContainerTest, QRSActiveWhileTheLeadIQRSRuns) {
    ASSERT_TRUE(Start(ltECGI, 32, 10));
    EXPECT_FALSE(Container->IsQRSActive(5));
    EXPECT_TRUE(Container->IsQRSActive(10));
    EXPECT_TRUE(Container->IsQRSActive(10 + ECGIQRS->Count - 1));
    EXPECT_FALSE(Container->IsQRSActive(10 + ECGIQRS->Count));
}

// GetECG and Trace return the same object for each location. Location 15 has no trace, and neither
// do channels 13 to 18.
TEST_F(ECGContainerTest, LocationsMapToTheirChannels) {
    const std::pair<TECGLocationType, int> Table[] = {{ltAtrialTip, 2},
                                                      {ltAtrialRing, 3},
                                                      {ltVentricularRightTip, 4},
                                                      {ltVentricularRightRing, 5},
                                                      {ltVentricularLeftTip, 6},
                                                      {ltVentricularLeftRing2, 7},
                                                      {ltVentricularLeftRing3, 8},
                                                      {ltVentricularLeftRing4, 9},
                                                      {ltECGI, 12},
                                                      {ltECGII, 11},
                                                      {ltECGIII, 10},
                                                      {ltDEFRV, 0},
                                                      {ltDEFSVC, 1},
                                                      {ltCSPTip, 19},
                                                      {ltCSPRing, 20}};
    for (auto [L, C] : Table) {
        ASSERT_TRUE(Container->GetECG(L)) << EnumName(L);
        EXPECT_EQ(Container->GetECG(L).get(), static_cast<IECG*>(Container->Trace(C).get())) << EnumName(L);
        EXPECT_EQ(Container->Trace(C)->GetLocationType(), L);
    }
    EXPECT_EQ(Container->GetECG(TECGLocationType(15)), nullptr);
    for (int C = 13; C <= 18; ++C)
        EXPECT_EQ(Container->Trace(C), nullptr);
}

TEST_F(ECGContainerTest, AbortOperationsReachTheirTraces) {
    auto StartSome = [this] {
        Start(ltAtrialTip, 0, 100);
        Start(ltVentricularRightTip, 7, 100);
        Start(ltDEFRV, 283, 100);
        Start(ltECGI, 32, 100);
        Start(ltCSPTip, ceQRS, 415, 100, 0, [] { return 1.0; });
    };
    auto Count = [this](int C) { return Container->Trace(C)->PatternCount(); };
    StartSome();
    Container->AbortAtrialECG();
    EXPECT_EQ(Count(hcAtrialTip), 0u);
    EXPECT_EQ(Count(hcRVTip), 1u);
    Container->AbortVentricularECG();
    EXPECT_EQ(Count(hcRVTip), 0u);
    EXPECT_EQ(Count(hcLeadI), 0u);
    EXPECT_EQ(Count(hcRVCoil), 1u) << "shock channels are not ventricular";
    EXPECT_EQ(Count(19), 1u) << "nor is the conduction system";
    // The limb and chest abort for P waves also clears the shock channel start.
    Container->AbortLimbAndChestECG(cePWave);
    EXPECT_EQ(Count(hcRVCoil), 0u);
    Container->AbortECG(TECGLocationTypes{ltCSPTip}, ceQRS);
    EXPECT_EQ(Count(19), 0u);
    StartSome();
    Container->AbortECG();
    EXPECT_EQ(Count(hcAtrialTip) + Count(hcRVTip) + Count(hcLeadI), 0u);
}

// --- Amplitude factors ---

class ECGAmplitudeTest : public TContainerFixture {
protected:
    // Added before the factory creates its interfaces, so the traces find an atrial amplitude with
    // scale 2.5 / 4 = 0.625.
    void RegisterExtra() override { TKordavexFactory::AddInterface<TTestAmplitudeATip, IAmplitudeATip>(); }
};

TEST_F(ECGAmplitudeTest, FactorsByTraceAndRhythm) {
    const double Scale = 2.5 / 4.0;
    const double R = 0.4;
    // A quarter of the cycle puts sin at 1. Ventricular fibrillation on the RV tip then gives 0.2
    // + 0.5 + 0.4 * 0.3 = 0.82.
    const TKordavexTime T = 1250; // a quarter of the 5 s fibrillation cycle
    struct TCase {
        int Channel;
        THeartRhythms Rhythms, Display;
        TDeviceTypeEnum Device;
        double Expected;
    };
    // Atrial fibrillation on the atrial tip: 0.625 * 0.48 * (0.4 * 0.8 + 0.2) = 0.156. On the ring
    // it is 0.625 * 0.48 = 0.3 without the R term. Torsade and polymorphic VT give 0.4 * 0.27 +
    // 0.87 = 0.978. Surface leads, coils and channel 19 stay at 1.
    const TCase Cases[] = {
        {hcLeadI, {hrVentricularFibrillation}, {}, dtStandard, 1.0},
        {hcLeadII, {hrAtrialFibrillation}, {hrAtrialFibrillation}, dtStandard, 1.0},
        {19, {hrSinus}, {hrSinus}, dtCSP, 1.0},
        {hcAtrialTip, {hrSinus}, {hrSinus}, dtStandard, Scale},
        {hcAtrialRing, {hrSinus}, {hrSinus}, dtStandard, Scale},
        {hcAtrialTip,
         {hrAtrialFibrillation},
         {hrAtrialFibrillation},
         dtStandard,
         Scale * 1.2 / 2.5 * (R * 0.8 + 0.2)},
        {hcAtrialRing, {hrAtrialFibrillation}, {hrAtrialFibrillation}, dtStandard, Scale * 1.2 / 2.5},
        {hcAtrialTip, {hrAtrialFlutter}, {hrCombinedAFibAFlut}, dtStandard, Scale * 1.2 / 2.5},
        {hcRVTip, {hrSinus}, {hrSinus}, dtStandard, 1.0},
        {hcRVTip,
         {hrVentricularFibrillation},
         {},
         dtStandard,
         std::sin(std::numbers::pi / 2) * 0.2 + 0.5 + R * 0.3},
        {hcLVRing3, {hrTorsadeDePointes}, {}, dtStandard, R * 0.27 + 0.87},
        {hcLVTip, {hrPolymorphousVT}, {}, dtStandard, R * 0.27 + 0.87},
        {hcRVCoil, {hrVentricularFibrillation}, {}, dtSICD, 1.0},
        {hcSVCCoil, {hrSinus}, {}, dtStandard, 1.0},
    };
    for (const auto& C : Cases) {
        Rhythm->Rhythms = C.Rhythms;
        Rhythm->Display = C.Display;
        Device->Value = C.Device;
        EXPECT_NEAR(Container->Trace(C.Channel)->GetAmplitudeFactor(R, T), C.Expected, 1e-12)
            << "channel " << C.Channel;
    }
}

TEST_F(ECGAmplitudeTest, TheAtrialAmplitudeScalesTheStoredElectrogram) {
    ASSERT_TRUE(Start(ltAtrialTip, 0));
    RunUntil(20);
    EXPECT_FLOAT_EQ(Log->StoredAt(11).WaveData[hcAtrialTip],
                    float(ECGAantegrad->Values[10] * 2.5 / 4.0 / 1000));
}

TEST_F(ECGAmplitudeTest, RhythmAndAmplitudeChangesBetweenCyclesScaleTheNextMillisecond) {
    // The traces fetch the rhythm once per cycle: a change between two cycles must reach the
    // next one, like an amplitude (electrode defects are read every cycle, not announced).
    auto ATip =
        std::dynamic_pointer_cast<TTestAmplitudeATip>(TKordavexFactory::GetInterface<IAmplitudeATip>());
    ASSERT_TRUE(ATip);
    ASSERT_TRUE(Start(ltAtrialTip, 0));
    RunUntil(20);
    Rhythm->Display = {hrAtrialFibrillation};
    RunUntil(21);
    ATip->Scale = 0.5;
    RunUntil(22);
    const double Scale = 2.5 / 4.0;
    // Nonzero table samples keep the three comparisons from passing on zeros.
    for (int I : {19, 20, 21})
        ASSERT_NE(ECGAantegrad->Values[size_t(I)], 0.0) << I;
    // Record 20 still uses 0.625. The display change after cycle 20 brings the 1.2 / 2.5 factor to
    // record 21, giving 0.3. The scale of 0.5 set after cycle 21 reaches record 22, giving 0.24.
    EXPECT_FLOAT_EQ(Log->StoredAt(20).WaveData[hcAtrialTip], float(ECGAantegrad->Values[19] * Scale / 1000));
    EXPECT_FLOAT_EQ(Log->StoredAt(21).WaveData[hcAtrialTip],
                    float(ECGAantegrad->Values[20] * (Scale * (1.2 / 2.5)) / 1000));
    EXPECT_FLOAT_EQ(Log->StoredAt(22).WaveData[hcAtrialTip],
                    float(ECGAantegrad->Values[21] * (0.5 * (1.2 / 2.5)) / 1000));
}

// The user waveforms of pattern 423 in slots 0 and 1 of the Patterns folder.
class ECGUserWaveformTest : public TContainerFixture {
protected:
    // Written into the data path before the interfaces are created. Each file holds the pattern
    // number 423, its slot and 20 samples of Slot + 1, so slot 0 draws 1 and slot 1 draws 2.
    void RegisterExtra() override {
        const std::string Folder = TFolders::PatternsFolder();
        std::filesystem::create_directories(Folder);
        for (int Slot : {0, 1}) {
            std::ofstream Out(Folder + "/slot" + std::to_string(Slot) + ".csv");
            Out << "423\n" << Slot << "\n";
            for (int I = 0; I < 20; ++I)
                Out << (Slot + 1) << "\n";
        }
    }
    // Lead I a few milliseconds into a start of pattern 423 with amplitude 1.
    double LeadIOf423() {
        EXPECT_TRUE(Start(ltECGI, ceQRS, 423, 1, 0, [] { return 1.0; }));
        // The record 5 ms after the start lies inside the 20 samples. Dividing by KmV gives
        // millivolts.
        const TKordavexTime T = Now() + 5;
        RunUntil(T + 1);
        return Log->StoredAt(T).WaveData[hcLeadI] / KmV;
    }
};

TEST_F(ECGUserWaveformTest, TheScenarioResetReturnsToTheFirstUserWaveform) {
    auto Manager = TKordavexFactory::GetInterface<IPatternManager>();
    ASSERT_TRUE(Manager);
    // Slot 1 draws 2 mV. After the reset the active slot is 0 again, and a new start draws 1 mV.
    Manager->SetActivePattern(423, 1);
    EXPECT_FLOAT_EQ(LeadIOf423(), 2.0f);
    RunUntil(Now() + 50);
    Model->Reset();
    EXPECT_EQ(Manager->GetActivePattern(423), 0);
    EXPECT_FLOAT_EQ(LeadIOf423(), 1.0f);
}
