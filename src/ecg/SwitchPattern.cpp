/*
 * Implements the paced QRS pattern that can be switched by a later pace during its own beat. Start
 * stores the starting pace as the first event, and StartAt subscribes a pooled observer to the
 * environment's multipoint-pace subject. The observer holds the pattern weakly and forwards each
 * message to MPPace, which stores up to two more paces from other origins, may swap in the fused
 * record, and sets a new stop time from the pace intervals. GetECGValue then stretches the
 * record's remaining samples from the switch point to that stop time, blending over 20 ms. The
 * subscription is dropped by the first finished check or by the destructor.
 */
#include "SwitchPattern.h"

#include "../interfaces/Messages.h"
#include "../interfaces/NotificationKinds.h"
#include "ECGFactory.h"
#include "PatternPool.h"

#include <cmath>
#include <cstdlib>

namespace {

// A pace of origin 28 is classified as the right pace.
constexpr int KRightPaceOrigin = 28;
// Origins of 32 and above are classified as left paces; origins from 29 to 31 are stored but fill
// no index.
constexpr int KFirstLeftPaceOrigin = 32;

// Holds the pattern weakly: the subject keeps the observer, not the pattern.
class TSwitchObserver final : public IObserver {
public:
    explicit TSwitchObserver(std::weak_ptr<TECGBasePattern> APattern) : FPattern(std::move(APattern)) {}
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override {
        if (!(AGuid == nkMPPace)) return;
        auto Message = std::dynamic_pointer_cast<const IMPPaceMessage>(AData);
        auto Pattern = FPattern.lock();
        if (!Message || !Pattern) return;
        // StartAt creates this observer only from a switch pattern's weak_from_this, so the
        // downcast matches the object it points to.
        static_cast<TECGQRSSwitchPattern&>(*Pattern).MPPace(Message->Origin(), Message->PaceTime());
    }

private:
    std::weak_ptr<TECGBasePattern> FPattern;
};

} // namespace

TECGQRSSwitchPattern::~TECGQRSSwitchPattern() {
    // Detaching here stops the subject from keeping the observer alive after the pattern is gone.
    Unsubscribe();
}

bool TECGQRSSwitchPattern::Start(int ATWaveDelay, int ABeat2Beat, int APaceOrigin, TKordavexTime AStartTime) {
    // The starter passes the paced element in the beat-to-beat argument.
    FPaceEvents[0] = {ABeat2Beat, AStartTime};
    // A count of 1 also arms MPPace, which ignores every message while the count is 0.
    FNumberOfPaceEvents = 1;
    // The starting pace is classified too, so it can become the first right or first left pace
    // that later paces are measured against.
    Classify(0);
    FSwitchTime = AStartTime;
    FSwitchIdx = 0;
    FTransitionTime = 0;
    return TECGQRSPattern::Start(ATWaveDelay, ABeat2Beat, APaceOrigin, AStartTime);
}

void TECGQRSSwitchPattern::StartAt(TKordavexTime ATime) {
    TECGQRSPattern::StartAt(ATime);
    FSwitchTime = ATime;
    // The subscription is made only once; a repeated StartAt keeps the existing observer.
    if (!FObserver) {
        FSubject = Env().GetOnMPPace();
        // With no subject from the environment no observer is made, and the pattern is never
        // switched.
        if (FSubject) {
            // From the pattern pool, like the pattern: a paced beat allocates nothing once warm.
            FObserver = MakePooled<TSwitchObserver>(weak_from_this());
            FSubject->Attach(FObserver);
        }
    }
}

// This is const, and the observer and subject are mutable, so that the const IsFinishedAt can
// unsubscribe.
void TECGQRSSwitchPattern::Unsubscribe() const {
    if (FSubject && FObserver) FSubject->Detach(FObserver);
    FSubject.reset();
    FObserver.reset();
}

bool TECGQRSSwitchPattern::IsFinishedAt(TKordavexTime ATime) const {
    bool Finished = TECGQRSPattern::IsFinishedAt(ATime);
    // Only the first finished report unsubscribes, because the observer is null afterwards.
    if (Finished && FObserver) Unsubscribe();
    return Finished;
}

// Each index is set only once, so a repeated right pace or a third left pace is stored without
// changing either difference. Worked example: right at 1000 and left at 1030 gives a right-left
// difference of 30. Until a pair exists, its difference keeps the default of 100.
void TECGQRSSwitchPattern::Classify(int AIdx) {
    int Origin = FPaceEvents[static_cast<size_t>(AIdx)].Origin;
    if (Origin == KRightPaceOrigin) {
        if (FFirstRightPaceIdx < 0) FFirstRightPaceIdx = AIdx;
    } else if (Origin >= KFirstLeftPaceOrigin) {
        if (FFirstLeftPaceIdx < 0)
            FFirstLeftPaceIdx = AIdx;
        else if (FSecondLeftPaceIdx < 0)
            FSecondLeftPaceIdx = AIdx;
    }
    auto Time = [this](int I) { return FPaceEvents[static_cast<size_t>(I)].PaceTime; };
    if (FFirstRightPaceIdx >= 0 && FFirstLeftPaceIdx >= 0)
        FRightLeftDif = Time(FFirstLeftPaceIdx) - Time(FFirstRightPaceIdx);
    if (FFirstLeftPaceIdx >= 0 && FSecondLeftPaceIdx >= 0)
        FLeftLeftDif = Time(FSecondLeftPaceIdx) - Time(FFirstLeftPaceIdx);
}

void TECGQRSSwitchPattern::MPPace(int AOrigin, TKordavexTime APaceTime) {
    // The array has room for three events. Messages that arrive before Start, or after two extra
    // paces, are dropped.
    if (FNumberOfPaceEvents >= 3 || FNumberOfPaceEvents == 0) return;
    // Only the starting origin is filtered out, so a repeat of a later origin is stored as a new
    // event.
    if (AOrigin == FPaceEvents[0].Origin) return;
    FPaceEvents[static_cast<size_t>(FNumberOfPaceEvents)] = {AOrigin, APaceTime};
    Classify(FNumberOfPaceEvents);
    ++FNumberOfPaceEvents;

    // The switch happens at most once, and only for a pace within 50 ms of the start. The stop
    // time then becomes the end of the switched record, and a 20 ms blend begins.
    if (!FSwitched && APaceTime - FStartTime <= 50) {
        SelectSwitchedPattern();
        FSwitched = true;
        FTransitionTime = 20;
        FStopTime = FStartTime + GetSampleCount() - 1;
    }

    auto& E = Env();
    // Worked example with LBBB and no reduction: X = 30 gives max(0, 50) * 0.57 = 28.5, truncated
    // to 28, so F = 138.
    double B = 110, K = 0.57;
    TKordavexTime X = FRightLeftDif;
    bool Lbbb = E.GetLBBB();
    if (E.GetBBBQRSReductionByMPP()) {
        // If no second left pace has arrived yet, the reduction uses its own base of 130 and slope
        // of 0.29.
        if (FSecondLeftPaceIdx < 0) {
            B = 130;
            K = 0.29;
        } else {
            int D = std::abs(FPaceEvents[static_cast<size_t>(FSecondLeftPaceIdx)].Origin -
                             FPaceEvents[static_cast<size_t>(FFirstLeftPaceIdx)].Origin);
            // The distance between the two left origins adds a term: 10 for a distance of 1, 5 for
            // 2, and 0 otherwise. Worked example: right-left 20, left-left 10, distance 1 with
            // LBBB gives X = 40, so F = 130 + trunc(60 * 0.29) = 147.
            TKordavexTime G = D == 1 ? 10 : (D == 2 ? 5 : 0);
            X = Lbbb ? FRightLeftDif + FLeftLeftDif + G : FRightLeftDif - FLeftLeftDif - G;
        }
    }
    TKordavexTime F = 0;
    // LBBB is checked before RBBB. If X is outside its limit (at most 50 for LBBB, at least -50
    // for RBBB), F stays 0 and the stop time is left as it was.
    if (Lbbb) {
        if (X <= 50)
            F = static_cast<TKordavexTime>(
                B + std::trunc(static_cast<double>(std::max<TKordavexTime>(0, X + 20)) * K));
    } else if (E.GetRBBB()) {
        if (X >= -50)
            F = static_cast<TKordavexTime>(
                B + std::trunc(static_cast<double>(std::max<TKordavexTime>(0, 20 - X)) * K));
    }
    // From the pace onward, the record is drawn from the last sample shown at the current time,
    // stretched to end at the new stop time.
    if (F > 0) {
        FStopTime = FStartTime + F;
        FSwitchIdx = FLastIdx;
        FSwitchTime = APaceTime;
    }
}

double TECGQRSSwitchPattern::GetECGValue(TKordavexTime ATime) {
    // Returns 0 when there is no record or the time lies outside the start-to-stop window.
    if (!FECGPattern || ATime < FStartTime || ATime > FStopTime) return 0;
    int Count = FECGPattern->Count;
    double Span = static_cast<double>(FStopTime - FSwitchTime);
    double Rest = Count - FSwitchIdx - 1;
    // Maps time linearly from the switch index at the switch time to the last sample at the stop
    // time. Worked example: with Count 101, switch index 40, switch time 1000 and stop 1120, time
    // 1060 gives 60/120 * 60 + 40 = 70.
    double X = Span > 0 ? static_cast<double>(ATime - FSwitchTime) / Span * Rest + FSwitchIdx : FSwitchIdx;
    if (X < 0 || X > Count - 1) return 0;
    double V = InterpolateStored(*FECGPattern, X) * FSign;
    // Only a read at the current time moves FLastIdx and counts down the blend, so reads at other
    // times leave both unchanged.
    bool Current = ATime == Env().Now();
    if (Current) FLastIdx = static_cast<int>(std::floor(X));
    if (FTransitionTime > 0) {
        double N = FTransitionTime;
        // At N = 20 the output is the held value alone. Each current millisecond moves a further
        // twentieth of the weight onto the new shape.
        V = (20 - N) / 20 * V + N / 20 * FLastTransitionValue;
        if (Current) --FTransitionTime;
    } else {
        FLastTransitionValue = V;
    }
    FLastValue = V;
    return V;
}

// Registers the three lead forms of the left- and right-ventricular paced switch patterns.
void RegisterSwitchPatterns() {
    TECGFactory::AddECG<TECGIQRSlvPaced>();
    TECGFactory::AddECG<TECGIIQRSlvPaced>();
    TECGFactory::AddECG<TECGIIIQRSlvPaced>();
    TECGFactory::AddECG<TECGIQRSrvPaced>();
    TECGFactory::AddECG<TECGIIQRSrvPaced>();
    TECGFactory::AddECG<TECGIIIQRSrvPaced>();
}
