#pragma once
// The simulation clock: simulated milliseconds, the four running states, the pacing of one
// cycle against the wall clock and the lag statistics.
#include "LoopClock.h"
#include "core/Factory.h"
#include "interfaces/HeartModel.h"
#include "interfaces/PaceMaker.h"

#include <atomic>
#include <functional>
#include <memory>

// Cycle lags in microseconds, counted exactly below 16 384 µs and in 64 steps per power of two
// above. Written by the heart loop only; readable from any thread.
class TLagHistogram {
public:
    TLagHistogram();
    void Add(int64_t AMicroseconds);
    int64_t Count() const { return FCount.load(std::memory_order_relaxed); }
    // The smallest lag that at least AFraction (0..1) of all recorded lags do not exceed; for
    // lags above 16 383 µs the lower bound of its step (at most 1.6 % below). 0 when empty.
    int64_t Percentile(double AFraction) const;

private:
    static constexpr int ExactLimit = 16384;
    static constexpr int SubSteps = 64;
    static constexpr int BucketCount = ExactLimit + 50 * SubSteps;
    static int BucketOf(int64_t AMicroseconds);
    static int64_t LowerBoundOf(int ABucket);
    std::unique_ptr<std::atomic<int64_t>[]> FBuckets;
    std::atomic<int64_t> FCount{0};
};

// Lag statistics of the measured cycles.
class TTimeDelay {
public:
    using TUpdateProc = std::function<void(double)>;
    // AUpdateProc gets the largest lag of each 1000 measured cycles, in milliseconds.
    explicit TTimeDelay(TUpdateProc AUpdateProc);
    void RecordDelay(int64_t AValue);
    double TotalMaxLag() const;  // ms
    double TotalMeanLag() const; // ms
    int64_t Count() const { return FCnt.load(std::memory_order_relaxed); }
    int64_t MaxLagMicroseconds() const { return FMaxLag.load(std::memory_order_relaxed); }
    const TLagHistogram& Histogram() const { return FHistogram; }

private:
    // Single writer (the loop): plain load/store on the shared totals, no locked instructions.
    static void Put(std::atomic<int64_t>& A, int64_t V) { A.store(V, std::memory_order_relaxed); }
    std::atomic<int64_t> FCnt{0};
    int64_t FCnt1000 = 0;
    std::atomic<int64_t> FMaxLag{0};
    int64_t FMaxLag1000 = 0;
    std::atomic<int64_t> FSumDelay{0};
    TUpdateProc FUpdateProc;
    TLagHistogram FHistogram;
};

// What a headless run reports about the loop's timing.
struct TLagSummary {
    int64_t Count = 0;
    int64_t P50 = 0, P99 = 0, P999 = 0, Max = 0; // µs
    int64_t MeanCycles = 0, HighCycles = 0;      // cycles classed ldMean, ldHigh
    double MeanLagMs = 0, MaxLagMs = 0;
};

class TSimState final : public TKordavexObject, public ISimState {
public:
    // Lag classes: above these many microseconds a cycle is ldMean, ldHigh.
    static constexpr int64_t MeanDelayLimit = 10'000;
    static constexpr int64_t HighDelayLimit = 20'000;
    // The first simulated second is not measured.
    static constexpr TKordavexTime UnmeasuredTime = 1000;
    static constexpr int SingleStepCycles = 9;
    static constexpr int MaxSlowMotionFactor = 32;

    TSimState();

    // ISimState
    TCombinedSubjectPtr GetOnSimulatorStateChanged() const override { return FSimulatorStateSubject; }
    TKordavexTime GetSimulationTime() const override {
        return FSimulationTime.load(std::memory_order_acquire);
    }
    int GetSlowMotionFactor() const override { return FSlowMotionFactor.load(std::memory_order_relaxed); }
    TSimStates GetState() const override { return FState.load(std::memory_order_relaxed); }
    double GetTotalMaxTimeLag() const override { return FTimeDelay.TotalMaxLag(); }
    double GetTotalMeanTimeLag() const override { return FTimeDelay.TotalMeanLag(); }
    void IncSimulationTime() override;
    void ReStart() override { StartSimulation(); }
    void SetDoSingleStep(bool AValue) override;
    void SetState(TSimStates AValue) override;
    void SlowDown() override;
    void SpeedUp() override;
    void StartSimulation() override;
    void WriteTimeLagInfo() override;

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

    // Set before the loop runs (tests install a hand-moved clock).
    void SetLoopClock(TLoopClockPtr AClock) { FClock = std::move(AClock); }
    const TLoopClockPtr& GetLoopClock() const { return FClock; }
    // Batch runs: ssFast without its 1-ms pause every 25 cycles, cycles back to back. The four
    // states keep their behaviour otherwise.
    void SetBatchMode(bool AValue) { FBatchMode.store(AValue, std::memory_order_relaxed); }
    bool GetBatchMode() const { return FBatchMode.load(std::memory_order_relaxed); }
    TLargeDelay GetLargeDelay() const { return FLargeDelay.load(std::memory_order_relaxed); }
    int64_t GetNextTime() const { return FNextTime.load(std::memory_order_relaxed); }
    TLagSummary GetLagSummary() const;
    // In single-step mode with no step left: the clock stands until a step is asked for.
    bool WaitsForStep() const {
        return GetState() == ssStep && FSingleStepCounter.load(std::memory_order_relaxed) == 0;
    }

private:
    void Advance() {
        FSimulationTime.store(FSimulationTime.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    void WaitForSlot(int64_t ANow);
    void MeasureLag(int64_t ALag);
    void PublishRunningState();
    void SetSlowMotionFactor(int AValue);

    TLoopClockPtr FClock;
    std::atomic<bool> FBatchMode{false};
    std::atomic<int64_t> FHighCycles{0};
    std::atomic<TLargeDelay> FLargeDelay{ldNone};
    std::atomic<int64_t> FMeanCycles{0};
    std::atomic<int64_t> FNextTime{0};
    TLargeDelay FOldLargeDelay = ldHigh; // loop thread only
    std::atomic<TKordavexTime> FSimulationTime{0};
    TCombinedSubjectPtr FSimulatorStateSubject;
    std::atomic<int> FSingleStepCounter{0};
    std::atomic<int> FSlowMotionCounter{0};
    std::atomic<int> FSlowMotionFactor{1};
    std::atomic<TSimStates> FState{ssReal};
    TTimeDelay FTimeDelay;
    // A real device cannot follow a clock that is not real time: leaving it switches the
    // external pacemaker off, returning restores it.
    std::shared_ptr<IPaceMaker> FPaceMaker;
};
