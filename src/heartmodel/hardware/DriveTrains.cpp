/*
 * Turns each pace a lead delivers into counters and, once the counters reach a threshold in the
 * current rhythm, into a rhythm change. AddPace runs CountPace, which sorts the pace interval into
 * the vulnerable-phase, drive, burst or fast-run counters. It then runs ApplyFastPaceReaction,
 * which acts on a fast-run state that CountPace advanced, and finally CheckDriveTrain, but only
 * while the chamber is not refractory. The chamber subclasses supply the refractory data, the
 * percentage limits and their own counters. SelfAction, the chamber's own beat, clears the
 * counters and measures the reference cycle the burst limits come from; the coil train keeps a
 * separate run detector.
 */
#include "DriveTrains.h"

#include <algorithm>

namespace {
// Shares of a cycle in whole milliseconds (APercent % of AValue, AValue >= 0): integer arithmetic,
// so 90 % of 400 is 360 and not the 361 that a binary 0.9 would round up to.
int TruncPercent(TKordavexTime AValue, int APercent) {
    // Truncates: 400 at 81 % gives 32400 / 100 = 324.
    return int(AValue * APercent / 100);
}
int CeilPercent(TKordavexTime AValue, int APercent) {
    // Rounds up by adding 99 before dividing: 400 at 88 % gives 35299 / 100 = 352, and 401 at 88 %
    // gives 35387 / 100 = 353 where the exact value is 352.88.
    return int((AValue * APercent + 99) / 100);
}

// The sinus rhythms in which programmed stimulation can induce.
constexpr THeartRhythms CSinusRhythms{hrSinus, hrSinusBrady, hrSinusArrest};
// The monomorphic tachycardias that a burst can hand to the ATP chances or terminate.
constexpr THeartRhythms CMonomorphicVT{hrLVTachy, hrRVTachy};
// The chaotic ventricular rhythms in which a burst starts the induction chances.
constexpr THeartRhythms CChaoticVentricular{hrPolymorphousVT, hrTorsadeDePointes, hrVentricularFlutter,
                                            hrVentricularFibrillation};
// The longest interval of a fast run, and the stimulus counts that end and then start fibrillation.
constexpr TKordavexTime CFastInterval = 35;
// Reaching this count in one fast run moves fpReady to fpCeaseAvail; reaching CFastFibCount moves
// fpCeaseConfirmed to fpFibAvail.
constexpr int CFastCeaseCount = 75;
constexpr int CFastFibCount = 150;
// A pace more than this many ms after the last fast pace ends the run, and CountPace then clears
// the run state.
constexpr TKordavexTime CFastRunGap = 500;

// Causes made at start-up: an outcome call allocates nothing for them on the loop.
const std::string CBurstCause = "Burst (81%-88%)";
const std::string CElectrodeCause = "Drive Train on ventricular electrode";
const std::string CCoilCause = "Drive Train on Coil";
} // namespace

void TDriveTrain::InitializeInterfaceLinks() {
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FATPChances = TKordavexFactory::GetInterface<IATPChances>(false);
    FInductionChances = TKordavexFactory::GetInterface<IInductionChances>(false);
}

void TDriveTrain::FinalizeInterfaceLinks() {
    FElementList.reset();
    FAutoList.reset();
    FHeartRhythm.reset();
    FATPChances.reset();
    FInductionChances.reset();
}

// Counting comes first, so a fast-run state advanced by this very pace is acted on in the same
// call. A refractory pace is still counted but cannot trigger a rhythm change.
void TDriveTrain::AddPace(TKordavexTime ATime) {
    CountPace(ATime);
    ApplyFastPaceReaction();
    // Only a stimulus that captures is judged.
    if (!GetIsRefractory()) CheckDriveTrain();
}

// Leaves the fast-run state, the reference cycle and the last pace time alone, so the next
// interval is still measured against this pace.
void TDriveTrain::ResetCounters() {
    ClearDrive();
    ClearBursts();
    FCountVulnerablePhase = 0;
}

// D is measured from the previous pace; the first pace after start measures from time 0.
void TDriveTrain::CountPace(TKordavexTime ATime) {
    const TKordavexTime D = ATime - FLastPace;
    // A stimulus interval at 81-88 % of the previous one makes that one the reference cycle.
    if (FLastPaceInterval > 0 && D >= TruncPercent(FLastPaceInterval, 81) &&
        D <= TruncPercent(FLastPaceInterval, 88))
        FLastSelfIntervall = FLastPaceInterval;
    // V says how far past the chamber's refractory end this pace falls; a positive V inside the
    // vulnerable-phase interval marks an extra stimulus.
    const TKordavexTime V = ATime - GetEndOfRefractoryPeriod();
    FLastPace = ATime;
    FLastPaceInterval = D;
    // Example: previous interval 400 and current 340, which lies inside 324..352, make 400 the
    // reference cycle and pass SetLimits(400). A negative reference is passed as 0.
    SetLimits(int(std::max<TKordavexTime>(FLastSelfIntervall, 0)));
    // Intervals above 35 ms are single paces; 35 ms and below belong to a fast run.
    if (D > CFastInterval) {
        // Without an element list the vulnerable interval is 0, so no pace counts as an extra
        // stimulus.
        if (V > 0 && V <= (FElementList ? FElementList->GetVulnerablePhaseInterval() : 0))
            ++FCountVulnerablePhase;
        else {
            // A pace outside the vulnerable phase feeds the drive counter and breaks the run of
            // extra stimuli. The cap keeps the int cast in range.
            CountDrive(int(std::min<TKordavexTime>(D, 1000000)));
            FCountVulnerablePhase = 0;
        }
        // Every interval above 35 ms, extra stimuli included, feeds the burst counters.
        CountBursts(int(std::min<TKordavexTime>(D, 1000000)));
    } else {
        ++FCountFastPace;
        // The run is taken to start at the previous pace. Because of the else chain, the first
        // fast pace checks no count.
        if (FStartFastPace == 0)
            FStartFastPace = ATime - D;
        else if (FFastPaceReaction == fpReady && FCountFastPace >= CFastCeaseCount)
            FFastPaceReaction = fpCeaseAvail;
        else if (FFastPaceReaction == fpCeaseConfirmed && FCountFastPace >= CFastFibCount)
            FFastPaceReaction = fpFibAvail;
        // A fast pace also clears the drive and extra-stimulus counts.
        FLastFastPace = ATime;
        ClearDrive();
        FCountVulnerablePhase = 0;
    }
    // Checked on every pace; with FLastFastPace still 0, any pace after 500 ms keeps the run state
    // cleared.
    if (ATime > FLastFastPace + CFastRunGap) {
        FStartFastPace = 0;
        FFastPaceReaction = fpReady;
        FCountFastPace = 0;
    }
}

void TDriveTrain::ApplyFastPaceReaction() {}

// An own beat during refractoriness is ignored. Otherwise the interval since the previous own beat
// becomes the reference cycle; the limits follow only at the next pace.
void TDriveTrain::SelfAction(TKordavexTime ATime) {
    if (GetIsRefractory()) return;
    ClearBursts();
    ClearDrive();
    FCountVulnerablePhase = 0;
    FLastSelfIntervall = ATime - FLastSelfAction;
    FLastSelfAction = ATime;
}

// --- Atrium ---

TKordavexTime TAtrialDriveTrain::GetEndOfRefractoryPeriod() const {
    // Without an element list the refractory end is 0, so V is the pace time itself.
    return FElementList ? FElementList->GetAtrialEndOfRefractoryPeriod() : 0;
}
bool TAtrialDriveTrain::GetIsRefractory() const {
    return FElementList && FElementList->GetIsAtriumRefractory();
}

// Reference cycle 400 gives the window 300..360.
void TAtrialDriveTrain::SetLimits(int ASelfInterval) {
    F75PercentageLimit = TruncPercent(ASelfInterval, 75);
    F90PercentageLimit = CeilPercent(ASelfInterval, 90);
}

void TAtrialDriveTrain::CountDrive(int AInterval) {
    // Counts consecutive intervals in 451..550 ms; any other interval restarts the count at 0.
    FCountDrive500 = AInterval > 450 && AInterval <= 550 ? FCountDrive500 + 1 : 0;
}

void TAtrialDriveTrain::CountBursts(int AInterval) {
    // Each counter counts consecutive hits, and one miss zeroes it. With a reference cycle of 0
    // both limits are 0, so every positive interval zeroes both counters.
    FBurst75_90 = AInterval >= F75PercentageLimit && AInterval <= F90PercentageLimit ? FBurst75_90 + 1 : 0;
    FBurstBelow75 = AInterval < F75PercentageLimit ? FBurstBelow75 + 1 : 0;
}

// Without the rhythm link the state stays at an Avail value. The cease step ends only atrial
// fibrillation but advances the state either way, so the 150-stimulus step can still follow.
void TAtrialDriveTrain::ApplyFastPaceReaction() {
    if (!FHeartRhythm) return;
    if (FFastPaceReaction == fpCeaseAvail) {
        if (Contains(hrAtrialFibrillation)) FHeartRhythm->CeaseRhythm(true, false, false);
        FFastPaceReaction = fpCeaseConfirmed;
    } else if (FFastPaceReaction == fpFibAvail) {
        FHeartRhythm->AtrialFibrillation();
        FFastPaceReaction = fpFibConfirmed;
    }
}

void TAtrialDriveTrain::CheckDriveTrain() {
    if (!FHeartRhythm) return;
    bool Acted = true;
    // Example: six drive paces at about 500 ms and then three extra stimuli give 2:1 flutter. A
    // drive pace zeroes the extra-stimulus count but an extra stimulus does not zero the drive
    // count, so the drive must come first. Three extra stimuli alone give SinusTachy(120).
    if (InSet(CSinusRhythms)) {
        if (FCountDrive500 >= 6 && FCountVulnerablePhase >= 3)
            FHeartRhythm->AtrialFlutter(afr2_1);
        else if (FCountVulnerablePhase >= 3)
            FHeartRhythm->SinusTachy(120);
        else
            Acted = false;
    } else if (Contains(hrSinusTachy)) {
        if (FCountVulnerablePhase >= 3) {
            // A missing auto list or sinus centre falls through to atrial fibrillation.
            auto Sinus = FAutoList ? FAutoList->GetAutoSinus() : nullptr;
            if (Sinus && Sinus->GetInterval() > 333) {
                if (FATPChances) FATPChances->StartAtrialRhythm();
            } else
                FHeartRhythm->AtrialFibrillation();
        } else
            Acted = false;
    } else if (Contains(hrAtrialFlutter)) {
        // The checks run in order: extra stimuli first, then a 75-90 % burst terminates, then a
        // burst below 75 % starts fibrillation.
        if (FCountVulnerablePhase >= 3)
            FHeartRhythm->AtrialFibrillation();
        else if (FBurst75_90 >= 4)
            FHeartRhythm->CeaseRhythm(true, false, false);
        else if (FBurstBelow75 >= 4)
            FHeartRhythm->AtrialFibrillation();
        else
            Acted = false;
    } else
        Acted = false;
    // Each acting branch resets, even when the ATP link was missing and nothing was started.
    if (Acted) ResetCounters();
}

// --- Ventricles ---

void TVentricularDriveTrain::SetLimits(int ASelfInterval) {
    // Reference cycle 400 gives the limits 324, 332, 352 and 372.
    F81PercentageLimit = TruncPercent(ASelfInterval, 81);
    F83PercentageLimit = TruncPercent(ASelfInterval, 83);
    F88PercentageLimit = CeilPercent(ASelfInterval, 88);
    F93PercentageLimit = CeilPercent(ASelfInterval, 93);
}

// Only the current interval's band survives. The counts are saved before ClearDrive so that a run
// within one band continues. Example: 400, 400 give C400 2; a following 500 gives FCountDrive500 1
// and FCountDrive400 0.
void TVentricularDriveTrain::CountDrive(int AInterval) {
    const int C400 = FCountDrive400, C500 = FCountDrive500, C600 = FCountDrive600;
    ClearDrive();
    if (AInterval > 350 && AInterval <= 450)
        FCountDrive400 = C400 + 1;
    else if (AInterval > 450 && AInterval <= 550)
        FCountDrive500 = C500 + 1;
    else if (AInterval > 550 && AInterval <= 650)
        FCountDrive600 = C600 + 1;
}

void TVentricularDriveTrain::CountBursts(int AInterval) {
    // The windows overlap, so one interval can count in both.
    FBurst81_88 = AInterval >= F81PercentageLimit && AInterval <= F88PercentageLimit ? FBurst81_88 + 1 : 0;
    FBurst83_93 = AInterval >= F83PercentageLimit && AInterval <= F93PercentageLimit ? FBurst83_93 + 1 : 0;
}

void TVentricularDriveTrain::ApplyFastPaceReaction() {
    // The cease step ends only ventricular fibrillation and advances the state either way; the
    // fibrillation step starts the induction chances with the electrode cause.
    if (FFastPaceReaction == fpCeaseAvail) {
        if (Contains(hrVentricularFibrillation)) FHeartRhythm->CeaseRhythm(false, true, false);
        FFastPaceReaction = fpCeaseConfirmed;
    } else if (FFastPaceReaction == fpFibAvail) {
        if (FInductionChances) FInductionChances->StartVentricularRhythm(CElectrodeCause);
        FFastPaceReaction = fpFibConfirmed;
    }
}

int TVentricularDriveTrain::ShortestVentricularInterval() const {
    if (!FAutoList) return 0;
    auto L = FAutoList->GetAutoLeftVentricle();
    auto R = FAutoList->GetAutoRightVentricle();
    if (L && R) return int(std::min(L->GetInterval(), R->GetInterval()));
    return L ? int(L->GetInterval()) : R ? int(R->GetInterval()) : 0;
}

// The bands are checked from 600 down to 400, and the first one that qualifies wins.
void TVentricularDriveTrain::CheckDriveTrain() {
    if (!FHeartRhythm) return;
    bool Acted = true;
    if (InSet(CSinusRhythms)) {
        if (FCountDrive600 >= 2 && FCountVulnerablePhase >= 3)
            FHeartRhythm->LVTachy(167);
        else if (FCountDrive500 >= 2 && FCountVulnerablePhase >= 3)
            FHeartRhythm->LVTachy(200);
        else if (FCountDrive400 >= 2 && FCountVulnerablePhase >= 3)
            FHeartRhythm->LVTachy(214);
        else
            Acted = false;
    } else if (InSet(CMonomorphicVT) && !(FElementList && FElementList->GetUseNewATPResponse())) {
        // This branch is reached only while the new ATP response is off or there is no element
        // list. With M above 330, three 81-88 % bursts start the ATP chances; with M at or below
        // 330, 0 included, seven 83-93 % bursts terminate and write to the journal.
        const int M = ShortestVentricularInterval();
        if (FBurst81_88 >= 3 && M > 330) {
            if (FATPChances) FATPChances->StartVentricularRhythm(CBurstCause);
        } else if (FBurst83_93 >= 7 && M <= 330) {
            TKordavexFactory::Journal()->Write(std::string("Pain Free Termination"), 1);
            FHeartRhythm->CeaseRhythm(false, true, false);
        } else
            Acted = false;
    } else if (InSet(CChaoticVentricular)) {
        // In a chaotic rhythm, three 81-88 % bursts start the induction chances.
        if (FBurst81_88 >= 3) {
            if (FInductionChances) FInductionChances->StartVentricularRhythm(CBurstCause);
        } else
            Acted = false;
    } else
        Acted = false;
    if (Acted) ResetCounters();
}

TKordavexTime TVentricularLeftDriveTrain::GetEndOfRefractoryPeriod() const {
    return FElementList ? FElementList->GetLeftVentricularEndOfRefractoryPeriod() : 0;
}
bool TVentricularLeftDriveTrain::GetIsRefractory() const {
    return FElementList && FElementList->GetIsLeftVentricleRefractory();
}
TKordavexTime TVentricularRightDriveTrain::GetEndOfRefractoryPeriod() const {
    return FElementList ? FElementList->GetRightVentricularEndOfRefractoryPeriod() : 0;
}
bool TVentricularRightDriveTrain::GetIsRefractory() const {
    return FElementList && FElementList->GetIsRightVentricleRefractory();
}

// --- Shock coil ---

void TCoilDriveTrain::InitializeInterfaceLinks() {
    FInductionChances = TKordavexFactory::GetInterface<IInductionChances>(false);
}

// Intervals from 60 to 300 ms neither extend nor end a run; the run's start is kept.
void TCoilDriveTrain::AddPace(TKordavexTime ATime) {
    const TKordavexTime Interval = ATime - FLastPace;
    const TKordavexTime Previous = FLastPace;
    FLastPace = ATime;
    if (Interval < 60) {
        if (FStartFastPace == 0)
            FStartFastPace = Previous;
        else if (ATime - FStartFastPace > 3000 && FFastPaceReaction == fpReady)
            FFastPaceReaction = fpFibAvail;
    }
    if (Interval > 300) ResetPace(ATime);
    // The induction happens in the same call that detects the run.
    if (FFastPaceReaction == fpFibAvail) {
        if (FInductionChances) FInductionChances->StartVentricularRhythm(CCoilCause);
        FFastPaceReaction = fpFibConfirmed;
    }
}
