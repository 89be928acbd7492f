// The whole model in sinus rhythm (network, centres, element events, ECG container) allocates
// nothing per cycle once warm: the patterns of each beat come from the pattern pool and the
// beat's messages are recycled. Every allocation of this test program is counted.
// The same holds with the amplitude and interference components and exercise breathing.
#include "../core/TempFolder.h"
#include "TestPulse.h"
#include "TriggerFixture.h"
#include "ecg/PatternPool.h"
#include "heartmodel/Exercise.h"
#include "heartmodel/hardware/Registration.h"
#include "interfaces/EMI.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Threshold.h"
#include "interfaces/RecordFile.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {

class ModelAllocationTest : public TTriggerFixture {};

TEST_F(ModelAllocationTest, SinusRhythmAllocatesNothingPerCycleOnceWarm) {
    // The records of the fixture are not kept here: the container's tap is the dump's way.
    Container->SetRecordObserver(nullptr);
    RunUntil(20000); // the pool and the lists reach the size a beat needs
    const size_t Fresh = ECGPool::FreshBlocks();
    const long Before = GAllocations;
    for (int I = 0; I < 30000; ++I)
        Model->HeartLoop();
    EXPECT_EQ(GAllocations - Before, 0);
    EXPECT_EQ(ECGPool::FreshBlocks(), Fresh);
    // It did show beats meanwhile.
    EXPECT_GT(E(22).GetBeginOfRefractoryPeriod(), Now() - 900);
    EXPECT_EQ(EL->BeatToBeatElement22(), 882);
}

class HardwareAllocationTest : public TTriggerFixture {
protected:
    bool WithHardware() const override { return true; }
    void RegisterExtra() override {
        RegisterHardwareComponents();
        TTriggerFixture::RegisterExtra();
        TKordavexFactory::AddInterface<TExercise, IExercise>();
    }
};

TEST_F(HardwareAllocationTest, ScaledTracesInterferenceAndBreathingAllocateNothingPerCycle) {
    Container->SetRecordObserver(nullptr);
    // Exercise acts every cycle (breathing, amplitude modulation); its once-a-second
    // adaptation while it runs sets the sinus rate and the PR interval, whose change messages
    // are the setters' own.
    auto X = TKordavexFactory::GetInterface<IExercise>();
    // Interference of every running kind on some electrode.
    TKordavexFactory::GetInterface<IEMIRVTip>()->SetValue(emi50HzLarge);
    TKordavexFactory::GetInterface<IEMIATip>()->SetValue(emiArtefacts);
    TKordavexFactory::GetInterface<IEMILVTip>()->SetValue(emiNoise);
    TKordavexFactory::GetInterface<IEMIRVcoil>()->SetValue(emiSICDWireNoise);
    TKordavexFactory::GetInterface<IEMISVCcoil>()->SetValue(emiSmallArtefacts);
    RunUntil(20000);
    const size_t Fresh = ECGPool::FreshBlocks();
    const long Before = GAllocations;
    for (int I = 0; I < 30000; ++I)
        Model->HeartLoop();
    EXPECT_EQ(GAllocations - Before, 0);
    EXPECT_EQ(ECGPool::FreshBlocks(), Fresh);
    EXPECT_EQ(X->GetExerciseState(), esInactive);
    EXPECT_GT(E(22).GetBeginOfRefractoryPeriod(), Now() - 900);
}

// Judging a pulse of the box by the thresholds, and the paced beat it starts, allocate nothing
// once the pools and message rings are warm.
TEST_F(HardwareAllocationTest, JudgingTheBoxsPulsesAllocatesNothing) {
    Container->SetRecordObserver(nullptr);
    PaceMaker().Mode = pmExtern;
    SetDevice(dtQuadripolar);
    TKordavexFactory::GetInterface<IThresholdIS4>()->SetIntValue(is4RVCTip, thr0200V);
    TKordavexFactory::GetInterface<IPNSThresholdIS4>()->SetIntValue(is4TipR2, thr0750V);
    RunUntil(20000);
    // Each lead, captured and not; LV with a second cathode and anodal capture; the ring halves
    // of bipolar pulses.
    const std::vector<TTestPulse> Kinds = {
        {beATip, beARing, 2.0, 0.4, 0},         {beARing, beATip, 2.0, 0.4, 0},
        {beATip, beCAN, 0.5, 0.4, 0},           {beRVTip, beRVRing, 2.5, 0.4, 0},
        {beRVRing, beRVTip, 2.5, 0.4, 0},       {beRVTip, beCAN, 0.5, 0.4, 0},
        {beLVTip1, beRVTip, 3.0, 0.4, 0, beLVRing3}, {beLVTip1, beLVRing2, 0.5, 0.4, 0},
        {beLVTip1, beLVRing2, 7.5, 0.4, 0}, // the phrenic nerve too
        {beRVC, beSVC, 5.0, 0.4, 0}};
    std::vector<std::shared_ptr<const IPacePulseMessage>> Pulses;
    long Judged = 0, Beats = 0;
    auto Round = [&](bool ACount) {
        Pulses.clear();
        for (const auto& K : Kinds)
            Pulses.push_back(std::make_shared<TTestPulse>(K.NegativeOrigin1(), K.PositiveDestination(), K.Voltage(),
                                                          K.PulseWidth(), Now() * 1000, K.NegativeOrigin2()));
        for (const auto& P : Pulses) {
            State->SetState(ssReal);
            const long Before = GAllocations;
            List->Update(nkPacePulseMessage, P);
            if (ACount) Judged += GAllocations - Before;
            State->SetState(ssFast);
            const long BeforeBeat = GAllocations;
            for (int I = 0; I < 700; ++I)
                Model->HeartLoop();
            if (ACount) Beats += GAllocations - BeforeBeat;
        }
    };
    Round(false);
    Round(false);
    const size_t Fresh = ECGPool::FreshBlocks();
    Round(true);
    Round(true);
    EXPECT_EQ(Judged, 0);
    EXPECT_EQ(Beats, 0);
    EXPECT_EQ(ECGPool::FreshBlocks(), Fresh);
    // The pulses did capture meanwhile.
    EXPECT_GT(E(26).GetBeginOfRefractoryPeriod(), Now() - 2 * 700 * TKordavexTime(Kinds.size()));
}

// The recorder's share of a cycle is a copy into its ring: the writer thread allocates on its own.
TEST_F(ModelAllocationTest, RecordingAllocatesNothingOnTheLoop) {
    Container->SetRecordObserver(nullptr);
    RunUntil(20000);
    TTempFolder Temp;
    auto Recorder = TKordavexFactory::GetInterface<IRecordFile>();
    Recorder->StartFile(Temp / "model.rec");
    const long Before = GAllocations;
    for (int I = 0; I < 30000; ++I)
        Model->HeartLoop();
    EXPECT_EQ(GAllocations - Before, 0);
    Recorder->Stop();
    EXPECT_EQ(Recorder->GetStatistics().Written + Recorder->GetStatistics().Lost, 30000);
}

} // namespace
