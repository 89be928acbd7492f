/*
 * Keeps the simulation clock and measures how far the real-time loop falls behind. TLagHistogram
 * buckets lag samples, one per microsecond below 2^14 and by doubling octaves above that.
 * TTimeDelay feeds the histogram, keeps a running sum, maximum and count, and reports the maximum
 * of each 1000 samples through a callback. TSimState advances simulation time per
 * IncSimulationTime call according to its state: real time and slow motion wait for a wall-clock
 * target that moves 1000 µs per call, fast mode has no target, and step mode advances only while
 * steps remain. State, speed and lag-class changes and the periodic maximum go out as
 * notifications through one subject.
 */
#include "SimulatorState.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <bit>
#include <cmath>

// --- TLagHistogram ---------------------------------------------------------------------------

TLagHistogram::TLagHistogram() : FBuckets(new std::atomic<int64_t>[BucketCount]) {
    for (int I = 0; I < BucketCount; ++I)
        FBuckets[I].store(0, std::memory_order_relaxed);
}

// Values below ExactLimit get one bucket each, and negative lags are clamped into bucket 0. Above
// that, the octave counts powers of two past 2^14 and Sub keeps the next bits. Example: 20000 µs
// has bit width 15, so its octave is 0, and 20000 >> 8 is 78, giving bucket ExactLimit + 78 -
// SubSteps.
int TLagHistogram::BucketOf(int64_t AMicroseconds) {
    if (AMicroseconds < ExactLimit) return int(std::max<int64_t>(AMicroseconds, 0));
    const int Octave = std::bit_width(uint64_t(AMicroseconds)) - 1 - 14; // 2^14 = ExactLimit
    const int Sub = int(uint64_t(AMicroseconds) >> (Octave + 14 - 6)) - SubSteps;
    return ExactLimit + Octave * SubSteps + Sub;
}

// Turns a bucket back into its smallest value. The bucket for 20000 returns 78 << 8 = 19968, so in
// octave 0 each bucket spans 256 µs, and the span doubles with each octave.
int64_t TLagHistogram::LowerBoundOf(int ABucket) {
    if (ABucket < ExactLimit) return ABucket;
    const int Octave = (ABucket - ExactLimit) / SubSteps;
    const int Sub = (ABucket - ExactLimit) % SubSteps;
    return int64_t(SubSteps + Sub) << (Octave + 14 - 6);
}

// Uses a relaxed load then a store rather than an atomic increment, so only one thread may call
// Add. Readers on other threads may briefly see Count and the bucket sums out of step.
void TLagHistogram::Add(int64_t AMicroseconds) {
    auto& B = FBuckets[BucketOf(AMicroseconds)];
    B.store(B.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    FCount.store(FCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Returns the lower bound, in microseconds, of the bucket holding the sample of the requested
// rank, or 0 when there are no samples. Rank is ceil(fraction × count) kept within 1..count.
// Example: with 1000 samples, 0.99 gives rank 990, and the walk stops at the first bucket whose
// running sum reaches 990.
int64_t TLagHistogram::Percentile(double AFraction) const {
    const int64_t N = Count();
    if (N == 0) return 0;
    const int64_t Rank =
        std::clamp<int64_t>(int64_t(std::ceil(std::clamp(AFraction, 0.0, 1.0) * double(N))), 1, N);
    int64_t Seen = 0;
    for (int I = 0; I < BucketCount; ++I) {
        Seen += FBuckets[I].load(std::memory_order_relaxed);
        if (Seen >= Rank) return LowerBoundOf(I);
    }
    // Reached only when the bucket sums never reach Rank, as when Count has moved ahead of them.
    return LowerBoundOf(BucketCount - 1);
}

// --- TTimeDelay ------------------------------------------------------------------------------

TTimeDelay::TTimeDelay(TUpdateProc AUpdateProc) : FUpdateProc(std::move(AUpdateProc)) {}

// Values are in microseconds. The totals are atomic for readers on other threads, while the
// 1000-sample window fields are plain and used only here. After every 1000th record the window
// maximum goes to FUpdateProc in milliseconds and the window starts over.
void TTimeDelay::RecordDelay(int64_t AValue) {
    Put(FSumDelay, FSumDelay.load(std::memory_order_relaxed) + AValue);
    FMaxLag1000 = std::max(FMaxLag1000, AValue);
    ++FCnt1000;
    Put(FMaxLag, std::max(FMaxLag.load(std::memory_order_relaxed), AValue));
    Put(FCnt, FCnt.load(std::memory_order_relaxed) + 1);
    FHistogram.Add(AValue);
    if (FCnt1000 >= 1000) {
        if (FUpdateProc) FUpdateProc(double(FMaxLag1000) * 0.001);
        FCnt1000 = 0;
        FMaxLag1000 = 0;
    }
}

double TTimeDelay::TotalMaxLag() const {
    return double(FMaxLag.load(std::memory_order_relaxed)) * 0.001;
}

double TTimeDelay::TotalMeanLag() const {
    const int64_t Cnt = FCnt.load(std::memory_order_relaxed);
    if (Cnt == 0) return 0;
    return double(FSumDelay.load(std::memory_order_relaxed)) / double(Cnt) * 0.001;
}

// --- TSimState -------------------------------------------------------------------------------

TSimState::TSimState()
    : FClock(MonotonicLoopClock()), FSimulatorStateSubject(MakeCombinedSubject()),
      FTimeDelay([this](double AMaxLag) {
          // Each window maximum from FTimeDelay is published to listeners as a time delay message.
          FSimulatorStateSubject->Notify(nkTimeDelay, std::make_shared<const TTimeDelayMessage>(AMaxLag));
      }) {}

void TSimState::WaitForSlot(int64_t ANow) {
    const int64_t Remaining = FNextTime.load(std::memory_order_relaxed) - ANow;
    // Below 20 µs the wake-up would cost more than it saves.
    if (Remaining > 20) {
        constexpr int64_t MaxWait = 10'000'000; // a wait never lasts longer than 10 s
        FClock->WaitUntil(ANow + std::min(Remaining, MaxWait));
    }
}

// Every lag is recorded. A lag above HighDelayLimit counts as high only, and one above
// MeanDelayLimit counts as mean. Listeners are told only when the class differs from the last one
// sent.
void TSimState::MeasureLag(int64_t ALag) {
    FTimeDelay.RecordDelay(ALag);
    TLargeDelay Delay = ldNone;
    if (ALag > HighDelayLimit) {
        Delay = ldHigh;
        FHighCycles.store(FHighCycles.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    } else if (ALag > MeanDelayLimit) {
        Delay = ldMean;
        FMeanCycles.store(FMeanCycles.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    FLargeDelay.store(Delay, std::memory_order_relaxed);
    if (Delay != FOldLargeDelay) {
        FSimulatorStateSubject->Notify(nkLargeDelay, std::make_shared<const TLargeDelayMessage>(Delay));
        FOldLargeDelay = Delay;
    }
}

// One call is one loop cycle. Real time and slow motion first wait for the target, then read the
// clock again after the wait.
void TSimState::IncSimulationTime() {
    const TSimStates State = GetState();
    switch (State) {
    case ssReal:
    case ssSlowMotion: {
        WaitForSlot(FClock->NowMicroseconds());
        const int64_t Now = FClock->NowMicroseconds();
        // The counter reaches zero once every factor calls. SetState leaves it at 0, so the first
        // call goes to -1, advances and reloads. With factor 4, the next three calls only count
        // down and the fourth advances again.
        if (State == ssSlowMotion) {
            const int Counter = FSlowMotionCounter.load(std::memory_order_relaxed) - 1;
            if (Counter <= 0) {
                FSlowMotionCounter.store(GetSlowMotionFactor(), std::memory_order_relaxed);
                Advance();
            } else {
                FSlowMotionCounter.store(Counter, std::memory_order_relaxed);
            }
        } else {
            Advance();
            // Lag is the wall clock minus this cycle's target. It is measured only in real time
            // and only after UnmeasuredTime of simulation time.
            if (GetSimulationTime() > UnmeasuredTime)
                MeasureLag(Now - FNextTime.load(std::memory_order_relaxed));
        }
        // No catching up: after a stall cycles run back to back until the target leads again.
        FNextTime.store(FNextTime.load(std::memory_order_relaxed) + 1000, std::memory_order_relaxed);
        break;
    }
    case ssFast:
        Advance();
        // Fast mode has no wall-clock target; outside batch mode it sleeps once every 25 units of
        // simulation time.
        if (GetSimulationTime() % 25 == 0 && !GetBatchMode()) FClock->Sleep(1000);
        break;
    case ssStep: {
        // Advances once per call until the count set by SetDoSingleStep is used up; after that,
        // calls do nothing.
        const int Counter = FSingleStepCounter.load(std::memory_order_relaxed);
        if (Counter > 0) {
            Advance();
            FSingleStepCounter.store(Counter - 1, std::memory_order_relaxed);
        }
        break;
    }
    }
}

// True grants SingleStepCycles steps to step mode; false cancels any that are left.
void TSimState::SetDoSingleStep(bool AValue) {
    FSingleStepCounter.store(AValue ? SingleStepCycles : 0, std::memory_order_relaxed);
}

void TSimState::PublishRunningState() {
    FSimulatorStateSubject->Notify(
        nkRunningState, std::make_shared<const TRunningStateMessage>(GetState(), GetSlowMotionFactor()));
}

// Setting the current state again does nothing and publishes nothing. Entering real time or slow
// motion sets the target one cycle ahead of now, which drops any backlog. If a pacemaker was
// found, real time restores its external mode and every other state switches an external pacemaker
// off.
void TSimState::SetState(TSimStates AValue) {
    if (GetState() == AValue) return;
    FState.store(AValue, std::memory_order_relaxed);
    switch (AValue) {
    case ssReal:
        FNextTime.store(FClock->NowMicroseconds() + 1000, std::memory_order_relaxed);
        break;
    case ssSlowMotion:
        FNextTime.store(FClock->NowMicroseconds() + 1000, std::memory_order_relaxed);
        FSlowMotionCounter.store(0, std::memory_order_relaxed);
        break;
    case ssFast:
    case ssStep:
        break;
    }
    FLargeDelay.store(ldNone, std::memory_order_relaxed);
    if (FPaceMaker) {
        if (AValue == ssReal)
            FPaceMaker->RestoreExternPMMode();
        else
            FPaceMaker->SetPMOffIfExtern();
    }
    PublishRunningState();
}

// The pacemaker link may stay null: SetState checks it before use, and FinalizeInterfaceLinks
// releases it.
void TSimState::InitializeInterfaceLinks() {
    FPaceMaker = TKordavexFactory::GetInterface<IPaceMaker>(false);
}

void TSimState::FinalizeInterfaceLinks() {
    FPaceMaker.reset();
}

// Rejects values outside 1..MaxSlowMotionFactor and the current value. So SpeedUp from 1 (1/2 = 0)
// and SlowDown past the maximum change nothing and publish nothing.
void TSimState::SetSlowMotionFactor(int AValue) {
    if (AValue < 1 || AValue > MaxSlowMotionFactor || AValue == GetSlowMotionFactor()) return;
    FSlowMotionFactor.store(AValue, std::memory_order_relaxed);
    PublishRunningState();
}

void TSimState::SlowDown() {
    SetSlowMotionFactor(GetSlowMotionFactor() * 2);
}
void TSimState::SpeedUp() {
    SetSlowMotionFactor(GetSlowMotionFactor() / 2);
}

// Storing ssFast directly skips SetState's work for that state, so only the ssReal transition
// publishes.
void TSimState::StartSimulation() {
    // Through ssFast, so that the transition to ssReal always runs and restarts the target.
    FState.store(ssFast, std::memory_order_relaxed);
    SetState(ssReal);
}

void TSimState::WriteTimeLagInfo() {
    const auto& J = TKordavexFactory::Journal();
    J->Write(std::string(">SW loop info"), 0);
    J->Write(std::string("Mean lag (ms)"), GetTotalMeanTimeLag(), 0);
    J->Write(std::string("Max lag (ms)"), GetTotalMaxTimeLag(), 0);
    J->Write(std::string("<SW loop info"), 0);
}

// P50, P99 and P999 are histogram bucket lower bounds in microseconds, so they can lie below the
// true percentiles. MeanLagMs and MaxLagMs are in milliseconds.
TLagSummary TSimState::GetLagSummary() const {
    TLagSummary S;
    const auto& H = FTimeDelay.Histogram();
    S.Count = FTimeDelay.Count();
    S.P50 = H.Percentile(0.50);
    S.P99 = H.Percentile(0.99);
    S.P999 = H.Percentile(0.999);
    S.Max = FTimeDelay.MaxLagMicroseconds();
    S.MeanCycles = FMeanCycles.load(std::memory_order_relaxed);
    S.HighCycles = FHighCycles.load(std::memory_order_relaxed);
    S.MeanLagMs = GetTotalMeanTimeLag();
    S.MaxLagMs = GetTotalMaxTimeLag();
    return S;
}
