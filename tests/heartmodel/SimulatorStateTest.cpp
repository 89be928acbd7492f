/*
 * Drives a TSimState with a manual clock, one IncSimulationTime per cycle, recording in order
 * everything published on its state subject. The clock counts microseconds, 1000 per simulated
 * millisecond, and records how often the state waits or sleeps. Real time is paced to 1000 µs
 * slots, lags are measured only after the first simulated second and classified, slow motion,
 * stepping and fast mode change how cycles advance time, and state changes publish only real
 * changes. TTimeDelay and TLagHistogram are tested on their own at the end.
 */
#include "heartmodel/SimulatorState.h"
#include "ManualClock.h"
#include "core/Subject.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <gtest/gtest.h>

namespace {

struct TPublished {
    TGUID Kind;
    TMessagePtr Message;
};

class SimStateTest : public ::testing::Test {
protected:
    // Time only moves when the state waits or sleeps on it or the test writes Now, so every case
    // is deterministic.
    std::shared_ptr<TManualClock> Clock = std::make_shared<TManualClock>();
    std::shared_ptr<TSimState> State = std::make_shared<TSimState>();
    std::vector<TPublished> Published;
    // Records every kind of message in order; filtering by kind happens later in Of.
    TObserverPtr Recorder = MakeObserver([this](const TGUID& K, const TMessagePtr& M) {
        Published.push_back({K, M});
    });

    // The clock is set before any cycle runs, and the recorder is attached so that nothing
    // published afterwards is missed.
    void SetUp() override {
        State->SetLoopClock(Clock);
        State->GetOnSimulatorStateChanged()->Attach(Recorder);
    }
    void TearDown() override { State->GetOnSimulatorStateChanged()->Detach(Recorder); }

    void Cycles(int N) {
        for (int I = 0; I < N; ++I)
            State->IncSimulationTime();
    }
    std::vector<TMessagePtr> Of(const TGUID& AKind) const {
        std::vector<TMessagePtr> R;
        for (auto& P : Published)
            if (P.Kind == AKind) R.push_back(P.Message);
        return R;
    }
    // dynamic_pointer_cast gives null for a message of another type.
    static TLargeDelay DelayOf(const TMessagePtr& M) {
        return std::dynamic_pointer_cast<const ILargeDelayMessage>(M)->GetLargeDeley();
    }
    // Real time, clock at 1000 ms: the next cycle is the first one measured.
    void RunUnmeasuredSecond() {
        State->StartSimulation();
        Cycles(1000);
        // An ASSERT in a helper returns only from the helper, so the test goes on after a failure
        // here.
        ASSERT_EQ(State->GetSimulationTime(), 1000);
    }
    // A fresh state on the same clock.
    void Renew() {
        // Detaches from the old state before replacing it; SetUp then attaches the recorder to the
        // new one.
        TearDown();
        State = std::make_shared<TSimState>();
        Published.clear();
        SetUp();
    }
    // The next cycle comes ALag µs after its slot.
    void Stall(int64_t ALag) { Clock->Now = State->GetNextTime() + ALag; }
};

TEST_F(SimStateTest, StartsInRealTimeAtZero) {
    EXPECT_EQ(State->GetState(), ssReal);
    EXPECT_EQ(State->GetSimulationTime(), 0);
    EXPECT_EQ(State->GetSlowMotionFactor(), 1);
    EXPECT_EQ(State->GetLargeDelay(), ldNone);
    EXPECT_EQ(State->GetTotalMeanTimeLag(), 0.0);
    EXPECT_EQ(State->GetTotalMaxTimeLag(), 0.0);
}

// Starting sets the first slot 1000 µs ahead; each of the five cycles waits for its slot, so the
// clock ends 5000 µs later.
TEST_F(SimStateTest, RealTimeCyclesWaitForTheirMillisecond) {
    const int64_t Start = Clock->Now;
    State->StartSimulation();
    EXPECT_EQ(State->GetNextTime(), Start + 1000);
    Cycles(5);
    EXPECT_EQ(State->GetSimulationTime(), 5);
    EXPECT_EQ(Clock->Now, Start + 5000);
    EXPECT_EQ(Clock->Waits, 5);
    EXPECT_EQ(State->GetNextTime(), Start + 6000);
}

// A clock 20 µs before the slot runs without waiting, while 21 µs before it waits.
TEST_F(SimStateTest, NoWaitWithin20MicrosecondsOfTheSlot) {
    State->StartSimulation();
    Clock->Now = State->GetNextTime() - 20;
    Cycles(1);
    EXPECT_EQ(Clock->Waits, 0);
    Clock->Now = State->GetNextTime() - 21;
    Cycles(1);
    EXPECT_EQ(Clock->Waits, 1);
}

// A 50000 µs lag inside the first 1000 cycles raises no class and adds nothing to the count.
TEST_F(SimStateTest, TheFirstSecondIsNotMeasured) {
    State->StartSimulation();
    Stall(50'000); // a large lag inside the first second counts for nothing
    Cycles(1000);
    EXPECT_TRUE(Of(nkLargeDelay).empty());
    EXPECT_EQ(State->GetLagSummary().Count, 0);
    EXPECT_EQ(State->GetLargeDelay(), ldNone);
}

// The first measured cycle publishes ldNone once; later cycles of the same class publish nothing.
TEST_F(SimStateTest, FirstMeasuredCyclePublishesNone) {
    RunUnmeasuredSecond();
    Cycles(1);
    auto Delays = Of(nkLargeDelay);
    ASSERT_EQ(Delays.size(), 1u);
    EXPECT_EQ(DelayOf(Delays[0]), ldNone);
    Cycles(10);
    EXPECT_EQ(Of(nkLargeDelay).size(), 1u) << "an unchanged class is published once";
    EXPECT_EQ(State->GetLagSummary().Count, 11);
}

// A lag up to 10000 µs is no delay, up to 20000 is mean and beyond is high; the summary counts the
// cycle in its class and keeps the lag as its maximum.
TEST_F(SimStateTest, LagClassThresholds) {
    const struct {
        int64_t Lag;
        TLargeDelay Class;
    } Cases[] = {{0, ldNone}, {10'000, ldNone}, {10'001, ldMean}, {20'000, ldMean}, {20'001, ldHigh}};
    for (auto& C : Cases) {
        SCOPED_TRACE(C.Lag);
        Renew();
        RunUnmeasuredSecond();
        Cycles(1); // ldNone published, so only a change shows below
        Published.clear();
        Stall(C.Lag);
        Cycles(1);
        EXPECT_EQ(State->GetLargeDelay(), C.Class);
        auto Delays = Of(nkLargeDelay);
        if (C.Class == ldNone) {
            EXPECT_TRUE(Delays.empty());
        } else {
            ASSERT_EQ(Delays.size(), 1u);
            EXPECT_EQ(DelayOf(Delays[0]), C.Class);
        }
        auto Summary = State->GetLagSummary();
        EXPECT_EQ(Summary.MeanCycles, C.Class == ldMean ? 1 : 0);
        EXPECT_EQ(Summary.HighCycles, C.Class == ldHigh ? 1 : 0);
        EXPECT_EQ(Summary.Max, C.Lag);
    }
}

// With 5000 µs of lag, the current slot and the five after it are already past, so six cycles run
// without waiting and the seventh waits. The slot is not moved to the late time, so the clock
// stays one slot behind.
TEST_F(SimStateTest, TheTargetDoesNotCatchUpAfterAStall) {
    RunUnmeasuredSecond();
    Stall(5000); // 5 ms late: this cycle and the next five are due already
    const int WaitsBefore = Clock->Waits;
    Cycles(6);
    EXPECT_EQ(Clock->Waits, WaitsBefore) << "late cycles run back to back";
    Cycles(1);
    EXPECT_EQ(Clock->Waits, WaitsBefore + 1);
    // Simulated time stays in step with the wall clock over the stall.
    EXPECT_EQ(State->GetSimulationTime(), 1007);
    EXPECT_EQ(Clock->Now, State->GetNextTime() - 1000);
    auto Summary = State->GetLagSummary();
    EXPECT_EQ(Summary.Max, 5000);
    EXPECT_EQ(Summary.Count, 7);
}

// The second window sees lags of 3500, 2500, 1500 and 500 µs from cycles right after the stall
// only in the first window, so it reports 0. The running mean is 8000 µs over 2000 cycles, 4 µs or
// 0.004 ms.
TEST_F(SimStateTest, LargestLagOfEach1000CyclesIsPublishedInMilliseconds) {
    RunUnmeasuredSecond();
    Cycles(500);
    Stall(3500);
    Cycles(500); // cycles 1001..2000: 1000 measured
    auto Reports = Of(nkTimeDelay);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<const ITimeDelayMessage>(Reports[0])->MaxTimeDelay(), 3.5);
    Cycles(1000);
    Reports = Of(nkTimeDelay);
    ASSERT_EQ(Reports.size(), 2u);
    // The window starts afresh; the cycles right after the stall ran late by 3.5, 2.5, ... ms.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<const ITimeDelayMessage>(Reports[1])->MaxTimeDelay(), 0.0);
    EXPECT_DOUBLE_EQ(State->GetTotalMaxTimeLag(), 3.5);
    // 3500 + 2500 + 1500 + 500 µs over 2000 cycles.
    EXPECT_DOUBLE_EQ(State->GetTotalMeanTimeLag(), 8000.0 / 2000 * 0.001);
}

// Time advances on the first cycle of each group of four, so twelve cycles give three simulated
// milliseconds.
TEST_F(SimStateTest, SlowMotionFactorFourAdvancesOncePerFourCycles) {
    State->SlowDown();
    State->SlowDown();
    ASSERT_EQ(State->GetSlowMotionFactor(), 4);
    State->SetState(ssSlowMotion);
    const int64_t Start = Clock->Now;
    std::vector<TKordavexTime> Times;
    for (int I = 0; I < 12; ++I) {
        State->IncSimulationTime();
        Times.push_back(State->GetSimulationTime());
    }
    EXPECT_EQ(Times, (std::vector<TKordavexTime>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(Clock->Now - Start, 12'000) << "every cycle still takes a wall millisecond";
    EXPECT_EQ(State->GetLagSummary().Count, 0) << "slow motion is not measured";
}

// Each SlowDown doubles the factor from 1 up to 32 and publishes it, SpeedUp halves it, and a step
// beyond either end is ignored without a message.
TEST_F(SimStateTest, SlowMotionFactorStaysWithinOneTo32) {
    auto Factors = [&] {
        std::vector<int> R;
        for (auto& M : Of(nkRunningState))
            R.push_back(std::dynamic_pointer_cast<const IRunningStateMessage>(M)->GetSlowMotionFactor());
        return R;
    };
    State->SpeedUp(); // at 1: stays, publishes nothing
    EXPECT_EQ(State->GetSlowMotionFactor(), 1);
    EXPECT_TRUE(Published.empty());
    for (int I = 0; I < 5; ++I)
        State->SlowDown();
    EXPECT_EQ(State->GetSlowMotionFactor(), 32);
    EXPECT_EQ(Factors(), (std::vector<int>{2, 4, 8, 16, 32}));
    State->SlowDown(); // at 32: stays, publishes nothing
    EXPECT_EQ(State->GetSlowMotionFactor(), 32);
    EXPECT_EQ(Factors().size(), 5u);
    State->SpeedUp();
    EXPECT_EQ(State->GetSlowMotionFactor(), 16);
}

// Each single step gives nine cycles that advance time; clearing the flag after three of them ends
// that step, so 9 + 3 gives 12.
TEST_F(SimStateTest, SingleStepAdvancesExactlyNineMilliseconds) {
    State->SetState(ssStep);
    Cycles(20);
    EXPECT_EQ(State->GetSimulationTime(), 0) << "the clock stands still between steps";
    State->SetDoSingleStep(true);
    for (int I = 1; I <= 9; ++I) {
        State->IncSimulationTime();
        EXPECT_EQ(State->GetSimulationTime(), I);
    }
    Cycles(20);
    EXPECT_EQ(State->GetSimulationTime(), 9);
    State->SetDoSingleStep(true);
    Cycles(3);
    State->SetDoSingleStep(false); // cancels the rest of a step
    Cycles(10);
    EXPECT_EQ(State->GetSimulationTime(), 12);
    EXPECT_EQ(Clock->Waits + Clock->Sleeps, 0) << "stepping never waits";
}

// Entering each state from another publishes one message with factor 1; setting the same state
// again publishes nothing and keeps the next slot.
TEST_F(SimStateTest, SettingTheCurrentStatePublishesNothing) {
    for (TSimStates S : {ssReal, ssSlowMotion, ssFast, ssStep}) {
        SCOPED_TRACE(EnumName(S));
        State->SetState(S == ssReal ? ssStep : ssReal);
        Published.clear();
        State->SetState(S);
        auto Running = Of(nkRunningState);
        ASSERT_EQ(Running.size(), 1u);
        auto M = std::dynamic_pointer_cast<const IRunningStateMessage>(Running[0]);
        EXPECT_EQ(M->GetState(), S);
        EXPECT_EQ(M->GetSlowMotionFactor(), 1);
        Published.clear();
        const int64_t Next = State->GetNextTime();
        State->SetState(S);
        EXPECT_TRUE(Published.empty());
        EXPECT_EQ(State->GetNextTime(), Next);
    }
}

// After a pause of 777000 µs the restart places the next slot 1000 µs after the current time and
// publishes real time.
TEST_F(SimStateTest, StartSimulationAlwaysRestartsRealTime) {
    State->StartSimulation();
    Cycles(3);
    Clock->Now += 777'000; // a long pause: the restart must not leave 777 cycles due
    Published.clear();
    State->StartSimulation();
    EXPECT_EQ(State->GetNextTime(), Clock->Now + 1000);
    auto Running = Of(nkRunningState);
    ASSERT_EQ(Running.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<const IRunningStateMessage>(Running[0])->GetState(), ssReal);
    State->ReStart();
    EXPECT_EQ(State->GetState(), ssReal);
}

// A real-time slot after slow motion is counted from the current clock, not from the slot before
// the pause.
TEST_F(SimStateTest, LeavingSlowMotionForRealTimeRestartsTheTarget) {
    State->SetState(ssSlowMotion);
    Cycles(3);
    Clock->Now += 50'000;
    State->SetState(ssReal);
    EXPECT_EQ(State->GetNextTime(), Clock->Now + 1000);
}

// In fast mode 100 cycles give four pauses of 1000 µs, one every 25 cycles; batch mode drops the
// pauses but leaves the state fast.
TEST_F(SimStateTest, FastModeGivesUpTheProcessorEvery25Milliseconds) {
    State->SetState(ssFast);
    Cycles(100);
    EXPECT_EQ(State->GetSimulationTime(), 100);
    EXPECT_EQ(Clock->Sleeps, 4);
    EXPECT_EQ(Clock->Slept, 4000);
    EXPECT_EQ(Clock->Waits, 0);
    State->SetBatchMode(true);
    Cycles(100);
    EXPECT_EQ(State->GetSimulationTime(), 200);
    EXPECT_EQ(Clock->Sleeps, 4) << "batch runs never pause";
    EXPECT_EQ(State->GetState(), ssFast);
}

// Batch mode changes only fast mode: real time still waits for each slot and stepping still stands
// still.
TEST_F(SimStateTest, BatchModeLeavesTheOtherStatesAlone) {
    State->SetBatchMode(true);
    State->StartSimulation();
    Cycles(3);
    EXPECT_EQ(Clock->Waits, 3) << "real time still paces";
    State->SetState(ssStep);
    Cycles(3);
    EXPECT_EQ(State->GetSimulationTime(), 3);
}

// Lags arrive in microseconds and are reported in milliseconds. (-15 + 2015) / 2 gives a mean of
// 1.0 ms, and after the thousandth record the callback receives the window maximum of 2.015 ms.
TEST(TimeDelayTest, StatisticsInMilliseconds) {
    std::vector<double> Reports;
    TTimeDelay D([&](double V) { Reports.push_back(V); });
    EXPECT_EQ(D.TotalMeanLag(), 0.0);
    D.RecordDelay(-15); // woke a little early: counts as it is
    D.RecordDelay(2015);
    EXPECT_DOUBLE_EQ(D.TotalMeanLag(), 1.0);
    EXPECT_DOUBLE_EQ(D.TotalMaxLag(), 2.015);
    for (int I = 0; I < 998; ++I)
        D.RecordDelay(0);
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_DOUBLE_EQ(Reports[0], 2.015);
    EXPECT_EQ(D.Count(), 1000);
}

// An empty histogram gives 0. With the values 1 to 1000 each percentile returns the value at that
// rank, and a negative value is put into the bucket of 0.
TEST(LagHistogramTest, Percentiles) {
    TLagHistogram H;
    EXPECT_EQ(H.Percentile(0.5), 0);
    for (int V = 1; V <= 1000; ++V)
        H.Add(V);
    EXPECT_EQ(H.Percentile(0.5), 500);
    EXPECT_EQ(H.Percentile(0.99), 990);
    EXPECT_EQ(H.Percentile(0.999), 999);
    EXPECT_EQ(H.Percentile(1.0), 1000);
    H.Add(-7); // counted as 0
    EXPECT_EQ(H.Percentile(0.0), 0);
}

// Large values fall into coarse steps, so a percentile may lie below the value but never by more
// than 1/64 of it.
TEST(LagHistogramTest, LargeLagsWithinTheirStep) {
    for (int64_t V : std::vector<int64_t>{16383, 16384, 20001, 1000000, 123456789, int64_t(1) << 40}) {
        SCOPED_TRACE(V);
        TLagHistogram H;
        H.Add(V);
        const int64_t P = H.Percentile(1.0);
        EXPECT_LE(P, V);
        EXPECT_GE(double(P), double(V) * (1 - 1.0 / 64));
    }
}

} // namespace
