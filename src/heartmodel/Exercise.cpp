/*
 * Simulates exercise: a smoothed level chases the clamped workload, and once per simulated second
 * Adaptation moves QT, PR interval and sinus rate toward goals interpolated between their rest and
 * exercise values. Action, called each cycle, advances the breathing schedule and caches the
 * breath phase for the current time so the amplitude functions reuse it. Every state change goes
 * through SetExerciseState, which refuses exercise without sinus rhythm or under a Wenckebach
 * block. Rhythm and block notifications reach RhythmCheck, which stops a running exercise. Setters
 * that need the element or auto list do nothing until InitializeInterfaceLinks has linked them.
 */
#include "Exercise.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {
// The lower value of a pair set to AValue: the upper one follows when it would fall below;
// both then stay within the bounds, so lower <= upper always holds.
void SetLower(int& ALower, int& AUpper, int AValue, int AMin, int AMax) {
    ALower = AValue;
    if (AUpper < AValue) AUpper = AValue;
    // Clamping after the push keeps the order. For example, lower 10, upper 20, bounds 0..15 and
    // value 18 give lower 18, clamped to 15, and upper 20, clamped to 15.
    ALower = std::clamp(ALower, AMin, AMax);
    AUpper = std::clamp(AUpper, AMin, AMax);
}
// Mirror of SetLower, where the lower value follows the upper one down. For example, lower 15,
// upper 40 and value 12 give both 12.
void SetUpper(int& ALower, int& AUpper, int AValue, int AMin, int AMax) {
    AUpper = AValue;
    if (AValue < ALower) ALower = AValue;
    ALower = std::clamp(ALower, AMin, AMax);
    AUpper = std::clamp(AUpper, AMin, AMax);
}
} // namespace

// One breath at the slowest rate, and the millisecond at its end.
TExercise::TExercise()
    : FOnExerciseChanged(MakeCombinedSubject()),
      FBreathTable(size_t(60000 / KBreathRateMin + 2), std::numeric_limits<double>::quiet_NaN()) {}

// Any link may be empty, and every later use checks for null and falls back, for example
// BeatToBeat to 1000 ms and SinusInit to 68.
void TExercise::InitializeInterfaceLinks() {
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FHeartBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    // Synchronous observers; the subjects hold a reference that does not own.
    FRhythmChanged = FHeartRhythm ? FHeartRhythm->GetOnRhythmChanged() : nullptr;
    FBlockChanged = FHeartBlock ? FHeartBlock->GetOnBlockChanged() : nullptr;
    // Self does not own this object, so the Detach calls in FinalizeInterfaceLinks must run before
    // it is destroyed, or the subjects keep a dangling observer.
    if (FRhythmChanged) FRhythmChanged->Attach(Self());
    if (FBlockChanged) FBlockChanged->Attach(Self());
}

// Restarts the breath schedule at time 0. FBreathTime -1 matches no simulation time, so BreathAt
// computes the phase directly until Action has run.
void TExercise::Initialize() {
    FCurrentBreathRate = 15;
    FCurrentBreathReferenceTime = 0;
    FNextBreathReferenceTime = 0;
    FNextAdaptReferenceTime = 0;
    FBreathTime = -1;
}

void TExercise::FinalizeInterfaceLinks() {
    if (FRhythmChanged) FRhythmChanged->Detach(Self());
    if (FBlockChanged) FBlockChanged->Detach(Self());
    FRhythmChanged.reset();
    FBlockChanged.reset();
    FAutoList.reset();
    FElementList.reset();
    FHeartBlock.reset();
    FHeartRhythm.reset();
    FSimState.reset();
}

int TExercise::SinusInit() const {
    auto S = Sinus();
    return S ? S->GetSinusInit() : 68;
}

// The rest rate comes from the sinus module's initial value, and the exercise maximum is twice
// that: 68 gives 136. The forced state change runs the stop path even when already inactive.
void TExercise::Reset() {
    FSinusRateRest = SinusInit();
    FSinusRateMax = 2 * FSinusRateRest;
    FPRIntervalRest = 170;
    FPRIntervalMin = 115;
    FBreathRate = 15;
    FBreathRateMax = 40;
    FBreathRateRest = 15;
    FRWaveVariability = 7;
    FCurrentExercise = 0;
    SetExerciseState(esInactive, false, true);
    FWorkLoad = 0;
    FLastExercise = 0;
}

// The interval is clamped to 0..3000 ms. For example, 1000 ms gives 390 at rest and 363 at full
// exercise, and 640 ms gives 390 * 0.8 = 312 at rest.
int TExercise::QT(int ABeatToBeat) const {
    const double B = std::clamp(ABeatToBeat, 0, 3000);
    return int(std::lround(390.0 * std::sqrt(B / 1000.0) - 27.0 * FCurrentExercise / 100.0));
}

// While running, the QT smoothed by Adaptation is returned and the argument is ignored.
int TExercise::GetQTInterval(int ABeatToBeat) const {
    return Running() ? int(std::lround(FQTcurrent)) : QT(ABeatToBeat);
}

void TExercise::SetBreathRate(int AValue) {
    FBreathRate = std::clamp(AValue, KBreathRateMin, KBreathRateMax);
}
void TExercise::SetExBreathRateMax(int AValue) {
    SetUpper(FBreathRateRest, FBreathRateMax, AValue, KBreathRateMin, KBreathRateMax);
}
void TExercise::SetExBreathRateRest(int AValue) {
    SetLower(FBreathRateRest, FBreathRateMax, AValue, KBreathRateMin, KBreathRateMax);
}
// Without the element list the PR bounds are unknown, so the call is ignored. The sinus setters
// below do the same without the auto list.
void TExercise::SetExPRIntervalMin(int APRIntervalMin) {
    if (!FElementList) return;
    SetLower(FPRIntervalMin, FPRIntervalRest, APRIntervalMin, FElementList->GetPRIntervalMin(),
             FElementList->GetPRIntervalMax());
}
void TExercise::SetExPRIntervalRest(int APRIntervalRest) {
    if (!FElementList) return;
    SetUpper(FPRIntervalMin, FPRIntervalRest, APRIntervalRest, FElementList->GetPRIntervalMin(),
             FElementList->GetPRIntervalMax());
}
void TExercise::SetExSinusRateMax(int AValue) {
    if (!FAutoList) return;
    SetUpper(FSinusRateRest, FSinusRateMax, AValue, FAutoList->GetSinusRateMin(),
             FAutoList->GetSinusRateMax());
}
void TExercise::SetExSinusRateRest(int AValue) {
    if (!FAutoList) return;
    SetLower(FSinusRateRest, FSinusRateMax, AValue, FAutoList->GetSinusRateMin(),
             FAutoList->GetSinusRateMax());
}
void TExercise::SetRWaveVariability(int AValue) {
    FRWaveVariability = std::clamp(AValue, 0, KRWaveVariabilityMax);
}

// Times before the current breath or past the table are computed directly. The table holds 60000 /
// 12 + 2 = 5002 entries, enough for one whole breath at the slowest rate, and it is cleared
// whenever the rate differs from the one it was filled at.
double TExercise::BreathOfCycle(TKordavexTime ATime) {
    const TKordavexTime K = ATime - FCurrentBreathReferenceTime;
    if (K < 0 || K >= TKordavexTime(FBreathTable.size())) return Breath(ATime);
    if (FBreathTableRate != FCurrentBreathRate) {
        std::fill(FBreathTable.begin(), FBreathTable.end(), std::numeric_limits<double>::quiet_NaN());
        FBreathTableRate = FCurrentBreathRate;
    }
    double& B = FBreathTable[size_t(K)];
    if (std::isnan(B)) B = std::sin(BreathAngle(K));
    return B;
}

// The atrial amplitude shrinks as the breath rises, with a depth of 5 % at rest and 10 % at full
// exercise. For example, b = 1 at level 100 gives 0.9.
double TExercise::AmplitudeAtrium(TKordavexTime ATime) const {
    return 1.0 - BreathAt(ATime) * (0.0005 * FCurrentExercise + 0.05);
}

// The ventricular depth is RWaveVariability percent, doubled at full exercise. Variability 7 at
// level 100 gives 0.14, so b = 1 yields 1.14.
double TExercise::AmplitudeVentricle(TKordavexTime ATime) const {
    return 1.0 +
           BreathAt(ATime) * (FRWaveVariability / 100.0 + FRWaveVariability / 10000.0 * FCurrentExercise);
}

// Once the time passes the scheduled start, a new breath begins with its rate fixed for that
// breath. For example, rest 15 and max 40 at level 50 give 27.5 per minute and a 2182 ms breath.
// Each call advances one breath at most.
void TExercise::Action() {
    const TKordavexTime T = Now();
    if (T > FNextBreathReferenceTime) {
        FCurrentBreathReferenceTime = FNextBreathReferenceTime;
        FCurrentBreathRate =
            Running() ? FBreathRateRest + (FBreathRateMax - FBreathRateRest) * FCurrentExercise / 100.0
                      : double(FBreathRate);
        FNextBreathReferenceTime += std::lround(60000.0 / FCurrentBreathRate);
    }
    // Adaptation advances in 1000 ms steps, one step per call, so after a large time jump it
    // catches up gradually.
    if (T > FNextAdaptReferenceTime) {
        FNextAdaptReferenceTime += 1000;
        Adaptation();
    }
    FBreath = BreathOfCycle(T);
    FBreathTime = T;
}

void TExercise::Adaptation() {
    if (!Running()) return;
    auto S = Sinus();
    // 1. The level follows the workload (a time constant of about 33 s).
    double Target = FWorkLoad;
    // Fading out aims at level 0. The exercise stops once the level is under 2 and both the PR
    // interval and the sinus rate are within 2 of rest, and a missing module counts as at rest.
    if (FExerciseState == esFadingOut) {
        Target = 0;
        const bool PRAtRest = !FElementList || std::abs(FElementList->GetPRInterval() - FPRIntervalRest) <= 2;
        const bool RateAtRest = !S || std::abs(S->GetRate() - FSinusRateRest) <= 2;
        if (FCurrentExercise < 2 && PRAtRest && RateAtRest) {
            SetExerciseState(esInactive, false);
            return;
        }
    }
    // Each second closes 3 % of the gap, so going from 0 toward 80 reaches 2.4 after one second.
    FCurrentExercise += (Target - FCurrentExercise) * 0.03;
    const int Level = int(std::lround(FCurrentExercise));
    // Publishing only when the rounded level changes limits notifications to real steps.
    if (Level != FLastExercise) {
        FLastExercise = Level;
        Publish();
    }
    // 2. QT.
    FQTcurrent += (QT(BeatToBeat()) - FQTcurrent) * 0.2;
    // 3. PR interval, unless a block fixes the conduction.
    const TAvBlockType Block = FHeartBlock ? FHeartBlock->GetAVBlock() : avbOff;
    // With avbI, avbIIW or avbIII the PR interval is left as the block sets it.
    if (FElementList && Block != avbI && Block != avbIIW && Block != avbIII) {
        // The goal runs from rest toward the minimum, so 170 and 115 at level 50 give 142.5. Each
        // second the value closes 10 % of the gap.
        const double Goal = FPRIntervalRest + (FPRIntervalMin - FPRIntervalRest) * FCurrentExercise / 100.0;
        FCalculatedPRInterval += (Goal - FCalculatedPRInterval) * 0.1;
        FElementList->SetPRInterval(int(std::lround(FCalculatedPRInterval)));
    }
    // 4. Sinus rate.
    if (S) {
        // Same interpolation for the rate: rest 68 and max 136 at level 50 give 102.
        const double Goal = FSinusRateRest + (FSinusRateMax - FSinusRateRest) * FCurrentExercise / 100.0;
        FCalculatedSinusRate += (Goal - FCalculatedSinusRate) * 0.1;
        S->SetRate(FCalculatedSinusRate);
    }
}

void TExercise::SetWorkLoad(int AValue) {
    FWorkLoad = std::clamp(AValue, 0, 100);
    Publish();
}

void TExercise::FadeOut() {
    if (FExerciseState == esActive) SetExerciseState(esFadingOut, false);
}

// SetExerciseState may refuse the start without sinus rhythm or under Wenckebach, so the state is
// checked before seeding the smoothed values from rest.
void TExercise::Start() {
    if (FExerciseState != esInactive) return;
    SetExerciseState(esActive, false);
    if (FExerciseState != esActive) return;
    FCurrentExercise = 0;
    FQTcurrent = QT(BeatToBeat());
    FCalculatedSinusRate = FSinusRateRest;
    FCalculatedPRInterval = FPRIntervalRest;
}

void TExercise::StopImmediately() {
    SetExerciseState(esInactive, false);
}

bool TExercise::SinusRhythm() const {
    if (!FHeartRhythm) return true;
    const THeartRhythms R = FHeartRhythm->GetRhythms();
    return R.Contains(hrSinus) || R.Contains(hrSinusTachy);
}

bool TExercise::Wenckebach() const {
    return FHeartBlock && FHeartBlock->GetAVBlock() == avbIIW;
}

// The second check catches a request that the rhythm test turned into esInactive when the object
// is already inactive.
void TExercise::SetExerciseState(TExerciseState AState, bool AKeepRate, bool AForce) {
    if (AState == FExerciseState && !AForce) return;
    if (Wenckebach() || !SinusRhythm()) AState = esInactive;
    if (AState == FExerciseState && !AForce) return;
    FExerciseState = AState;
    if (AState == esInactive) {
        FCurrentExercise = 0;
        // AKeepRate leaves the current sinus rate, as RhythmCheck does on a Wenckebach stop;
        // otherwise the rate returns to its initial value.
        if (!AKeepRate)
            if (auto S = Sinus()) S->SetRate(S->GetSinusInit());
        if (FHeartBlock) FHeartBlock->Restore();
    }
    Publish();
}

// Leaving sinus rhythm stops the exercise and resets the rate, while a Wenckebach block stops it
// and keeps the rate.
void TExercise::RhythmCheck() {
    if (!Running()) return;
    if (SinusRhythm()) {
        if (Wenckebach()) SetExerciseState(esInactive, true);
    } else {
        SetExerciseState(esInactive, false);
    }
}

void TExercise::Update(const TGUID& AGuid, const TMessagePtr&) {
    if (AGuid == nkRhythmChanged || AGuid == nkBlockChanged) RhythmCheck();
}

std::string TExercise::StatusText() const {
    if (FExerciseState == esInactive) return {};
    char Text[32];
    // An active exercise at workload 50 and level 23 gives W50/23, and fading out shows W0/23.
    std::snprintf(Text, sizeof Text, "W%d/%d", FExerciseState == esActive ? FWorkLoad : 0, FLastExercise);
    return Text;
}

// A fresh message is built on every call, with the workload shown as 0 unless the exercise is
// active.
void TExercise::Publish() {
    // At most once per simulated second while exercising, and on the trainer's changes.
    FOnExerciseChanged->Notify(nkExerciseChanged,
                               std::make_shared<TExerciseMessage>(
                                   FExerciseState, FExerciseState == esActive ? FWorkLoad : 0,
                                   int(std::lround(FCurrentExercise)), FCurrentBreathRate, StatusText()));
}
