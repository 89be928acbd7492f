// The steady state of the engine allocates nothing: every allocation of the test program is
// counted while the engine runs.
#include "EngineFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "AllocationCounter.h"

namespace {

class AllocationTest : public TEngineFixture {};

TEST_F(AllocationTest, CounterSeesAllocations) {
    const long Before = GAllocations;
    auto P = std::make_unique<int>(1);
    EXPECT_EQ(GAllocations - Before, 1);
}

TEST_F(AllocationTest, NetworkInSinusRhythmAllocatesNothingPerCycle) {
    AutoList->StartTempAsystole(); // the test excites the sinus element itself
    // Warm up: the queues reach the size sinus conduction needs.
    RunUntil(2000);
    for (int Beat = 0; Beat < 10; ++Beat) {
        E(1).DoAuto();
        RunFor(882);
    }
    const long Before = GAllocations;
    for (int Beat = 0; Beat < 20; ++Beat) {
        E(1).DoAuto();
        for (int I = 0; I < 882; ++I)
            Model->HeartLoop();
    }
    EXPECT_EQ(GAllocations - Before, 0);
    // The network did work meanwhile.
    EXPECT_EQ(E(26).GetBeatToBeat(), 882);
}

TEST_F(AllocationTest, EngineInSinusRhythmAllocatesNothingPerCycle) {
    RunUntil(10000);
    const long Before = GAllocations;
    for (int I = 0; I < 20000; ++I)
        Model->HeartLoop();
    EXPECT_EQ(GAllocations - Before, 0);
    EXPECT_EQ(E(1).GetBeatToBeat(), 882);
    EXPECT_EQ(E(26).GetBeatToBeat(), 882);
}

} // namespace

namespace {

// The running tachyarrhythmias too: the rhythm manager acts in every cycle, the centres and the
// network drive the arrhythmia.
TEST_F(AllocationTest, EngineInTachyarrhythmiasAllocatesNothingPerCycle) {
    auto Rhythm = TKordavexFactory::GetInterface<IHeartRhythm>();
    // (Atrial and ventricular fibrillation are left out: the sinus centre, and the ventricular
    // centre that each fibrillation wave sets, publish their new rate with every fibrillation
    // interval, one message per beat.)
    const std::function<void()> Select[] = {[&] { Rhythm->RVTachy(200); },
                                            [&] { Rhythm->AtrialFlutter(afr2_1); }};
    for (const auto& S : Select) {
        S();
        RunFor(5000);
        const long Before = GAllocations;
        for (int I = 0; I < 10000; ++I)
            Model->HeartLoop();
        EXPECT_EQ(GAllocations - Before, 0) << Rhythm->GetDescription();
    }
}

} // namespace

namespace {

// The rhythm manager's part of every cycle allocates nothing, whatever runs, alternating
// rhythms included (between two changes of their sub-rhythm).
TEST_F(AllocationTest, RhythmActionAllocatesNothingPerCycle) {
    auto Rhythm = TKordavexFactory::GetInterface<IHeartRhythm>();
    const std::function<void()> Select[] = {
        [&] { Rhythm->AtrialFibrillation(); }, [&] { Rhythm->RVTachy(200); },
        [&] { Rhythm->VentricularFibrillation(vfCoarse); }, [&] { Rhythm->ParoxyxmalAtrialTachycardia(); }};
    for (const auto& S : Select) {
        S();
        RunFor(1000);
        const long Before = GAllocations;
        // Within one phase of the alternating rhythm (at least 3 s).
        for (int I = 0; I < 1500; ++I) {
            State->IncSimulationTime();
            Rhythm->Action();
        }
        EXPECT_EQ(GAllocations - Before, 0) << Rhythm->GetDescription();
    }
}

} // namespace
