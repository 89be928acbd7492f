/*
 * Implements the automatic centres. Each holds an interval and the time of its next action. The
 * list's QueryAction calls the centre's QueryAction, which excites the owner element when the
 * centre is due and schedules the next action one integer interval later; ReTrigger restarts the
 * wait from the schedule base. SetInterval clamps to per-kind limits, then runs IntervalChanged
 * for coupled updates: atrial sync, refractory periods and the link between the two ventricles. A
 * defibrillation shock postpones a centre until it fires again. Atria and ventricles add a
 * per-beat variation, and the demo pacemaker centres fire regardless of their element.
 */
#include "Auto.h"

#include "Element.h"
#include "core/HeartModelMessages.h"
#include "core/Random.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// No schedule counts from before this time, so the first sinus beat of a started model comes
// at CFirstBeatTime and every other centre's first action after it.
constexpr TKordavexTime CScheduleStart = CFirstBeatTime - 882;

// Normally distributed, mean 0, standard deviation ASigma, from the program's random source.
double Gaussian(double ASigma) {
    // Box-Muller transform of two uniform draws; flipping U1 keeps the log away from zero.
    TRandom& R = KordavexRandom();
    const double U1 = 1.0 - R.NextDouble(); // (0, 1]
    const double U2 = R.NextDouble();
    return ASigma * std::sqrt(-2.0 * std::log(U1)) * std::cos(2.0 * std::numbers::pi * U2);
}

} // namespace

// --- TAuto ---

TAuto::TAuto(int AElementIdx, int AInitialInterval, int AInitialDefiInterval, bool AActiveInit)
    : FActive(AActiveInit), FInitialInterval(AInitialInterval), FInterval(AInitialInterval),
      FNextActionTime(CScheduleStart + AInitialInterval), FDefiInterval(AInitialDefiInterval),
      FInitialDefiInterval(AInitialDefiInterval), FActiveInit(AActiveInit), FElementIdx(AElementIdx) {
    // Scheduled as Initialize would, so that a reset before Initialize (the registry's order is
    // free) does not keep an empty time.
}

void TAuto::InitializeInterfaceLinks() {
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(true);
    FEM = TKordavexFactory::GetInterface<IElementList>(true);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(true);
    FTime.Attach(FSimState.get());
    FOwnerElement = FEM->GetItem(FElementIdx);
    // Registration goes through shared_from_this, so the centre must already be owned by a
    // shared_ptr. If GetItem gives null, FOwnerElement stays empty and QueryAction only
    // reschedules.
    if (FOwnerElement) FOwnerElement->SetAutoElement(shared_from_this());
}

void TAuto::Initialize() {
    // Only before the first reset (the list may have reset the centre already): the first
    // action one interval after the start of scheduling, for the sinus at CFirstBeatTime.
    if (FResetDone) return;
    FInterval = 30000;
    FActive = FActiveInit;
    FNextActionTime = CScheduleStart + FInitialInterval;
}

void TAuto::FinalizeInterfaceLinks() {
    // Unregisters from the element before dropping the link, so the element keeps no pointer to
    // this centre.
    if (FOwnerElement) FOwnerElement->SetAutoElement(nullptr);
    FOwnerElement.reset();
    FAutoList.reset();
    FEM.reset();
    FHeartRhythm.reset();
    FTime.Attach(nullptr);
    FSimState.reset();
}

void TAuto::Reset() {
    // FResetDone makes a later Initialize a no-op. FActive is restored directly, not through
    // SetActive, so it sends no notification of its own; ResetRhythm then restores the initial
    // interval, reschedules and notifies.
    FResetDone = true;
    FDefiInterval = FInitialDefiInterval;
    FDefiIntervalActive = false;
    FActiveBeforeTempAsystole.reset();
    FActive = FActiveInit;
    ResetRhythm();
}

TKordavexTime TAuto::ScheduleBase() const {
    // Example: with Now before CScheduleStart, a sinus at interval 882 with no variation is
    // scheduled at CScheduleStart + 882, which is CFirstBeatTime.
    return std::max(Now(), CScheduleStart);
}

int TAuto::GetIntInterval() const {
    return RoundHalfEven(FInterval);
}

bool TAuto::GetRefractory() const {
    return FOwnerElement && FOwnerElement->GetRefractory();
}

int TAuto::GetRefractoryPeriod() const {
    return FOwnerElement ? FOwnerElement->GetRefractoryPeriod() : 0;
}

void TAuto::SetRefractory(bool AValue) {
    if (FOwnerElement) FOwnerElement->SetRefractory(AValue);
}

void TAuto::SetRefractoryPeriod(int AValue) {
    if (FOwnerElement) FOwnerElement->SetRefractoryPeriod(AValue);
}

void TAuto::SetActive(bool AValue) {
    // A repeat of the current state is ignored. Deactivating sets FNextActionTime to 0 through
    // ReTrigger; activating schedules one interval from ScheduleBase, or keeps or extends a
    // pending defibrillation pause.
    if (AValue == FActive) return;
    FActive = AValue;
    ReTrigger(false);
    NotifyRate();
}

void TAuto::SetInterval(double AValue) {
    // The upper bound is raised to the lower one when a kind's limits cross, because std::clamp
    // needs lo <= hi. Example: SetRate(120) gives 500 ms; a sinus limited to 245 per minute is
    // clamped to about 244.9 ms.
    FInterval = std::clamp(AValue, GetMinInterval(), std::max(GetMinInterval(), GetMaxInterval()));
    // A faster rate takes effect at once, a slower one from the next beat.
    if (FActive && !FDefiIntervalActive) {
        // Example: going from interval 1000 to 500 with the next action 900 ms away, base + 500
        // replaces it. Skipped during a defibrillation pause, so the pause is never shortened.
        const TKordavexTime Next = ScheduleBase() + GetIntInterval();
        if (Next < FNextActionTime) FNextActionTime = Next;
    }
    IntervalChanged();
    NotifyRate();
}

void TAuto::SetRate(double AValue) {
    // No rate (zero, negative, not a number) is the slowest the centre allows, not the fastest
    // that a negative interval would give.
    if (!(AValue > 0)) return SetInterval(GetMaxInterval());
    // 60000 ms per minute divided by beats per minute: 75 gives 800 ms.
    SetInterval(60000.0 / AValue);
}

void TAuto::SetTempAsystole(bool AValue) {
    if (AValue) {
        // A second start keeps the state saved by the first, so a stop restores the state from
        // before the first start. A stop without a start does nothing.
        if (FActiveBeforeTempAsystole) return;
        FActiveBeforeTempAsystole = FActive;
        SetActive(false);
    } else {
        if (!FActiveBeforeTempAsystole) return;
        const bool Was = *FActiveBeforeTempAsystole;
        FActiveBeforeTempAsystole.reset();
        SetActive(Was);
    }
}

void TAuto::DefiAction() {
    // An inactive centre ignores the shock. While FDefiIntervalActive is set, SetInterval does not
    // pull the action earlier and ReTrigger only moves it later; QueryAction clears the flag on
    // the next firing.
    if (!FActive) return;
    FNextActionTime = Now() + FDefiInterval;
    FDefiIntervalActive = true;
}

void TAuto::ChangeRateFast(bool AUp) {
    // Steps the rounded rate by one, then snaps it to a grid whose step depends on the band: 8
    // from 2 to 10, 10 up to 180, 20 up to 300 (340 under ventricular flutter), then 10. The
    // result is limited to 2..310 (350 under flutter). Example, up from 72: R = 73, band 10..180,
    // 10 + 10 * 6 = 70, which is not above 72, so 80. Down from 72: R = 71, snapped to 70.
    const double Old = GetRate();
    int R = RoundHalfEven(Old) + (AUp ? 1 : -1);
    const bool Flutter = HasRhythm(hrVentricularFlutter);
    const std::array<int, 5> B =
        Flutter ? std::array<int, 5>{2, 10, 180, 340, 350} : std::array<int, 5>{2, 10, 180, 300, 310};
    constexpr std::array<int, 4> Step = {8, 10, 20, 10};
    if (R <= B.front()) {
        R = B.front();
    } else if (R >= B.back()) {
        R = B.back();
    } else {
        for (size_t I = 0; I + 1 < B.size(); ++I) {
            const bool In = AUp ? (R >= B[I] && R < B[I + 1]) : (R > B[I] && R <= B[I + 1]);
            if (!In) continue;
            R = B[I] + Step[I] * ((R - B[I]) / Step[I]);
            if (AUp && R <= Old) R += Step[I];
            break;
        }
    }
    SetRate(R);
}

void TAuto::QueryAction() {
    if (!FActive || Now() < FNextActionTime) return;
    if (!FOwnerElement) {
        // Without an element the schedule still advances one interval at a time, so the timing
        // continues.
        FNextActionTime = Now() + GetIntInterval();
        return;
    }
    // While the element is refractory the centre tries again every cycle.
    if (FOwnerElement->DoAuto()) {
        // Fired draws the next variation before computing the new time, so the variation applies
        // to the interval starting now; the defibrillation pause ends with this firing.
        Fired();
        FDefiIntervalActive = false;
    }
}

void TAuto::Fired() {
    NextVariation();
    FStarted = true;
    FNextActionTime = Now() + GetIntInterval();
}

void TAuto::ReTrigger(bool ANewRhythm) {
    // An inactive centre gets time 0, which QueryAction ignores because it tests FActive first.
    // During a pause the action only moves later. Example: Now 10000, pending 12000 and interval
    // 800 give max(12000, 10800), so the pause stays. With pending 10500 the time becomes 10800
    // and the flag clears.
    if (!FActive) {
        FNextActionTime = 0;
        return;
    }
    const TKordavexTime Base = ScheduleBase();
    if (FDefiIntervalActive) {
        const TKordavexTime C = std::max(FNextActionTime, Base + GetIntInterval());
        if (C > FNextActionTime) {
            FNextActionTime = C;
            FDefiIntervalActive = false;
        }
        return;
    }
    // For kinds that keep their time, a new rhythm leaves alone a pending action that lies within
    // one interval of the base.
    if (ANewRhythm && FNextActionTime <= Base + FInterval && KeepsTimeOnNewRhythm()) return;
    BeforeReTrigger();
    FNextActionTime = Base + GetIntInterval();
}

void TAuto::ResetDefiAndReTrigger() {
    FDefiIntervalActive = false;
    ReTrigger(true);
}

void TAuto::ResetRhythm() {
    // Back to the construction interval. The reschedule counts as a new rhythm, so a pending
    // action close enough can survive.
    FInterval = FInitialInterval;
    ResetDefiAndReTrigger();
    NotifyRate();
}

// --- Atria ---

int TAutoAtrium::GetIntInterval() const {
    // The integer interval plus this beat's variation, which the sinus draws and hands to the left
    // atrium.
    return RoundHalfEven(FInterval) + FCurrentVariation;
}

double TAutoAtrium::GetMaxInterval() const {
    // The lowest rate gives the longest interval. Under atrial fibrillation the list allows 400 to
    // 600 per minute, so intervals run from 100 to 150 ms.
    return 60000.0 / FAutoList->GetSinusRateMinRhythmDependent();
}

double TAutoAtrium::GetMinInterval() const {
    return 60000.0 / FAutoList->GetSinusRateMaxRhythmDependent();
}

void TAutoAtrium::IntervalChanged() {
    // The list copies the interval to both atrial centres only under flutter or fibrillation;
    // refractory periods follow the new interval.
    FAutoList->SetAtrialInterval(FInterval);
    FEM->AdjustAtrialRefraktoryPeriods();
}

const std::array<int, 100> TAutoSinus::CAFibIntervals = {
    146, 149, 102, 119, 136, 129, 131, 138, 101, 112, 137, 148, 120, 115, 108, 122, 144, 147, 122, 120,
    101, 113, 143, 142, 118, 137, 106, 102, 125, 121, 146, 118, 142, 137, 104, 110, 106, 101, 111, 119,
    101, 114, 118, 118, 125, 124, 112, 128, 138, 143, 146, 142, 123, 126, 115, 145, 103, 147, 136, 116,
    123, 117, 124, 114, 113, 134, 109, 127, 143, 103, 142, 124, 101, 121, 144, 133, 125, 123, 106, 142,
    126, 145, 128, 121, 103, 107, 136, 138, 111, 143, 103, 142, 142, 118, 145, 149, 146, 120, 144, 113};

// The fibrillation walk starts at a random table position.
TAutoSinus::TAutoSinus() : TAutoAtrium(1, 882, 2000, true), FIdx(int(KordavexRandom().NextInt(100))) {}

void TAutoSinus::SetRateVariation(int AValue) {
    FRateVariation = std::clamp(AValue, 0, 20);
}

void TAutoSinus::NotifyRate() {
    if (!FAutoList) return;
    // Under atrial fibrillation the sinus reports itself inactive even while it fires.
    const bool RVTachy = FHeartRhythm && FHeartRhythm->DisplayRhythmInSet({hrRVTachy});
    FAutoList->DoNotify(nkSinusRate, std::make_shared<const TRateMessage>(
                                         FActive && !HasRhythm(hrAtrialFibrillation), GetRate(), RVTachy));
}

void TAutoSinus::NextVariation() {
    // Under fibrillation the next table entry, taken cyclically, goes through SetInterval, so the
    // fibrillation limits apply and FCurrentVariation is left as it is. Otherwise sigma is a third
    // of the variation percent of the rate, so nearly all beats stay within that percent. Example:
    // rate 60 with 15 % gives sigma 3; a draw of 3 gives 60000 / 63 - 1000 = -47.6, so -48 ms.
    if (HasRhythm(hrAtrialFibrillation)) {
        FIdx = (FIdx + 1) % int(CAFibIntervals.size());
        SetInterval(CAFibIntervals[size_t(FIdx)]);
    } else {
        const double R = GetRate();
        if (FRateVariation <= 0 || R <= 0) {
            FCurrentVariation = 0;
        } else {
            const double G = Gaussian(R * FRateVariation / 100.0 / 3.0);
            FCurrentVariation = RoundHalfEven(60000.0 / (R + G) - FInterval);
        }
    }
    // The left atrium takes the same variation, so its intervals vary with the sinus.
    if (auto LA = FAutoList->GetAutoLeftAtrium()) LA->SetCurrentRateVariation(FCurrentVariation);
}

// --- AV node ---

double TAutoAVNode::GetMaxInterval() const {
    // Interval limits come from the list's AV node rate limits, inverted as for the atria.
    return 60000.0 / FAutoList->GetAVNRateMin();
}

double TAutoAVNode::GetMinInterval() const {
    return 60000.0 / FAutoList->GetAVNRateMax();
}

void TAutoAVNode::IntervalChanged() {
    FEM->AdjustAVNodeRefraktoryPeriods();
}

// --- Ventricles ---

int TAutoVentricle::GetIntInterval() const {
    return RoundHalfEven(FInterval) + FCurrentVariation;
}

double TAutoVentricle::GetMinInterval() const {
    // The first rhythm listed decides, so torsade wins over polymorphic VT, and so on. Without any
    // of them the escape rate limits apply.
    const THeartRhythms R = Rhythms();
    const auto& L = *FAutoList;
    if (R.Contains(hrTorsadeDePointes)) return L.GetTorsadeIntervalMin();
    if (R.Contains(hrPolymorphousVT)) return L.GetPolyIntervalMin();
    if (R.Contains(hrVentricularFlutter)) return L.GetVFlutterIntervalMin();
    if (R.Contains(hrVentricularFibrillation)) return L.GetVFibIntervalMin();
    if (R.Contains(hrLVTachy) || R.Contains(hrRVTachy)) return L.GetVTachyIntervalMin();
    return 60000.0 / L.GetVenRateMax();
}

double TAutoVentricle::GetMaxInterval() const {
    const THeartRhythms R = Rhythms();
    const auto& L = *FAutoList;
    if (R.Contains(hrTorsadeDePointes)) return L.GetTorsadeIntervalMax();
    if (R.Contains(hrPolymorphousVT)) return L.GetPolyIntervalMax();
    if (R.Contains(hrVentricularFlutter)) return L.GetVFlutterIntervalMax();
    if (R.Contains(hrVentricularFibrillation)) return L.GetVFibIntervalMax();
    if (R.Contains(hrLVTachy) || R.Contains(hrRVTachy)) return L.GetVTachyIntervalMax();
    return 60000.0 / L.GetVenRateMin();
}

bool TAutoVentricle::KeepsTimeOnNewRhythm() const {
    // Only under ventricular tachycardia does a restarted rhythm keep a close pending ventricular
    // beat.
    return FHeartRhythm && FHeartRhythm->IsVentricularTachycardia();
}

void TAutoVentricle::BeforeReTrigger() {
    // Under polymorphic VT each external reschedule shifts the variation: to +20 right after the
    // centre fired, then one lower per further reschedule without a firing, down to -20.
    if (!HasRhythm(hrPolymorphousVT)) return;
    if (FStarted) {
        FCurrentVariation = 20;
        FStarted = false;
    } else {
        FCurrentVariation = std::max(FCurrentVariation - 1, -20);
    }
}

void TAutoVentricle::NextVariation() {
    if (HasRhythm(hrPolymorphousVT)) {
        // Scales the rate by a factor in [0.95, 1.05). Example: interval 300 and U = 0 give 60000
        // / 190 - 300 = 15.8, so +16 ms; U = 0.5 gives 0.
        const double U = KordavexRandom().NextDouble();
        FCurrentVariation = RoundHalfEven(60000.0 / ((60000.0 / FInterval) * (U / 10.0 + 0.95)) - FInterval);
    } else {
        FCurrentVariation = 0;
    }
}

void TAutoVentricle::IntervalChanged() {
    FEM->AdjustVentricleRefraktoryPeriods(0);
    // Under polymorphic VT the other ventricle takes the same interval. The other's SetInterval
    // calls back into this SetInterval, whose IntervalChanged then sees FCoupling and returns. The
    // flag is cleared on an exception too.
    if (FCoupling || !HasRhythm(hrPolymorphousVT)) return;
    FCoupling = true;
    try {
        if (auto Other = OtherVentricle()) Other->SetInterval(FInterval);
    } catch (...) {
        FCoupling = false;
        throw;
    }
    FCoupling = false;
}

int TAutoVentricle::CalculateFibInterval() {
    if (!HasRhythm(hrVentricularFibrillation)) return GetIntInterval();
    // A random interval within the list's fibrillation limits, never below the element's adjusted
    // refractory period plus 3. Without fibrillation this is the normal integer interval.
    const int I =
        int(KordavexRandom().NextInRange(FAutoList->GetVFibIntervalMin(), FAutoList->GetVFibIntervalMax()));
    const int Floor = FOwnerElement ? FOwnerElement->GetAdjustedRefractoryPeriod() + 3 : 0;
    return std::max(I, Floor);
}

void TAutoVentricle::NotifyVentricleRate(const TGUID& AKind) {
    if (!FAutoList) return;
    const bool RVTachy = FHeartRhythm && FHeartRhythm->DisplayRhythmInSet({hrRVTachy});
    FAutoList->DoNotify(AKind, std::make_shared<const TRateMessage>(FActive, GetRate(), RVTachy));
}

void TAutoLeftVentricle::NotifyRate() {
    NotifyVentricleRate(nkLeftVentricleRate);
}

std::shared_ptr<IAuto> TAutoLeftVentricle::OtherVentricle() const {
    return FAutoList->GetAutoRightVentricle();
}

void TAutoRightVentricle::NotifyRate() {
    NotifyVentricleRate(nkRightVentricleRate);
}

std::shared_ptr<IAuto> TAutoRightVentricle::OtherVentricle() const {
    return FAutoList->GetAutoLeftVentricle();
}

// --- Demo pacemaker ---

void TAutoDemoPM::Reset() {
    TAuto::Reset();
    // The base Reset leaves the centre inactive, since it was built with AActiveInit false.
    // Hysteresis returns to 55 per minute (about 1090.9 ms) and 50 Hz is switched off.
    FHysteresisInterval = 60000.0 / CHysteresisRateInit;
    F50HzActive = false;
}

int TAutoDemoPM::GetIntInterval() const {
    // 20 ms is 50 stimuli per second.
    return F50HzActive ? 20 : RoundHalfEven(FInterval);
}

void TAutoDemoPM::QueryAction() {
    if (!FActive || Now() < FNextActionTime) return;
    // The stimulus fires whatever the state of its element.
    if (FOwnerElement) FOwnerElement->DoAuto();
    FNextActionTime = Now() + GetIntInterval();
}

void TAutoDemoPM::ReTrigger(bool) {
    // A restart waits the hysteresis interval, not the stimulation interval: at 75 and 55 per
    // minute that is 1091 ms instead of 800. An inactive centre keeps its time.
    if (FActive) FNextActionTime = ScheduleBase() + (F50HzActive ? 20 : RoundHalfEven(FHysteresisInterval));
}

void TAutoDemoPM::SetActive(bool AValue) {
    if (AValue == FActive) return;
    FActive = AValue;
    // Unlike the base class, there is no notification and no ReTrigger. Deactivating leaves
    // FNextActionTime as it is, and QueryAction ignores it while inactive.
    if (FActive) FNextActionTime = ScheduleBase() + GetIntInterval();
}

void TAutoDemoPM::SetHysteresisRate(double AValue) {
    FHysteresisInterval =
        60000.0 / std::clamp(AValue, double(CHysteresisRateMin), double(CHysteresisRateMax));
}

void TAutoDemoPM::SetRate(double AValue, bool AHighRate) {
    // Clamped to 25..120 per minute, or 25..405 with AHighRate, before the base SetRate turns it
    // into an interval.
    SetRate(std::clamp(AValue, double(CStimulationRateMin),
                       double(AHighRate ? CV00StimulationRateMax : CStimulationRateMax)));
}

void TAutoDemoPM::Start50Hz() {
    // The flag is set before SetActive, so a newly activated centre is first scheduled 20 ms
    // ahead. An already active centre returns early, and 20 ms applies from its next stimulus.
    F50HzActive = true;
    SetActive(true);
}

void TAutoDemoPM::Stop50Hz() {
    F50HzActive = false;
    SetActive(false);
}
