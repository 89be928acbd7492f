/*
 * Detects ventricular tachycardia and fibrillation from the intervals between ventricular events
 * and delivers ATP sequences for VT, then charged shocks. Step runs each millisecond: it marks
 * each sense with its zone, feeds an interval ring buffer through OnInterval, and advances a state
 * machine. OnInterval either ends the episode or calls Detect. The state machine goes from
 * monitoring through ATP, or through charging and arming, back to monitoring. Shocks suspend
 * TImplantBrady, and ATP pulses restart its escape interval. Setup fixes the zone intervals used
 * by every classification.
 */
#include "ImplantTachy.h"

#include "ImplantBrady.h"

#include <algorithm>
#include <cmath>

namespace {
// Converts a rate to an interval in ms: 200 per minute gives 300 ms. A rate below 1 counts as 1.
int IntervalOf(int ARate) {
    return 60000 / std::max(ARate, 1);
}
// Charging: a fixed part plus a part per joule (a few seconds at full energy).
constexpr int KChargeBase = 1000;
constexpr int KChargePerJoule = 150;
// Reconfirmation: the shock waits this long for a sensed beat to synchronise to.
constexpr int KSyncWindow = 1000;
// Redetection after a therapy is quicker than the first detection.
constexpr int KRedetectVF = 9, KRedetectVFWindow = 12, KRedetectVT = 12;
constexpr int KShortestATPCycle = 150;
} // namespace

int TImplantTachy::ChargeTime(double AEnergy) {
    // A 30 J charge takes 1000 + 4500 = 5500 ms.
    return KChargeBase + int(std::lround(KChargePerJoule * AEnergy));
}

// ANumber counts the shocks already given. The first uses ShockEnergy; the second is halfway
// between the two energies, rounded (10 and 35 J give 23 J); later ones use ShockEnergyMax.
double TImplantTachy::ShockEnergy(int ANumber) const {
    if (ANumber <= 0) return FS.ShockEnergy;
    if (ANumber == 1) return std::round((FS.ShockEnergy + FS.ShockEnergyMax) / 2);
    return FS.ShockEnergyMax;
}

void TImplantTachy::Setup(const TVirtualImplantSettings& ASettings) {
    FS = ASettings;
    FS.ShockEnergyMax = std::max(FS.ShockEnergyMax, FS.ShockEnergy);
    FVFInterval = IntervalOf(FS.VFRate);
    // No VT zone when it would not lie below the VF zone.
    FVTInterval = FS.VTRate < FS.VFRate ? IntervalOf(FS.VTRate) : FVFInterval;
}

void TImplantTachy::Restart(TKordavexTime /*ANow*/) {
    FState = tsMonitor;
    FInEpisode = FVFDetected = false;
    // -1 means no earlier ventricular event, so the first sensed interval is taken as 60000 ms,
    // which is slow.
    FLastV = FLastSense = -1;
    ClearCounts();
    FATPDone = FShocksDone = 0;
    FATPNext = FChargeEnd = FArmedUntil = -1;
}

void TImplantTachy::ClearCounts() {
    FCount = FWrite = 0;
    FVTRun = 0;
    FSlowRun = 0;
}

// Reconfirmation: at least three of the last four recorded intervals must be at or below the VT
// interval. Only intervals recorded since detection cleared the counts are seen, and paced beats
// stored as 0 never count.
bool TImplantTachy::StillFast() const {
    int Fast = 0, Seen = 0;
    for (int I = 1; I <= std::min(FCount, 4); ++I) {
        const int V = FIntervals[size_t((FWrite - I + int(FIntervals.size())) % int(FIntervals.size()))];
        ++Seen;
        Fast += V > 0 && V <= FVTInterval;
    }
    return Seen >= 3 && Fast >= 3;
}

void TImplantTachy::OnInterval(TKordavexTime ANow, int AInterval, IImplantOutput& AOut) {
    FIntervals[size_t(FWrite)] = AInterval;
    FWrite = (FWrite + 1) % int(FIntervals.size());
    FCount = std::min(FCount + 1, int(FIntervals.size()));
    // Fast covers both the VT and VF zones. A paced 0 breaks the VT run and extends the slow run.
    const bool Fast = AInterval > 0 && AInterval <= FVTInterval;
    FVTRun = Fast ? FVTRun + 1 : 0;
    FSlowRun = Fast ? 0 : FSlowRun + 1;
    // EpisodeEnd slow intervals in a row end the episode even while charging or armed. ATP never
    // gets here, because Step skips OnInterval during it.
    if (FInEpisode && FSlowRun >= FS.EpisodeEnd) {
        if (FState == tsCharging || FState == tsArmed) {
            AOut.Marker(ANow, mkABT);
            FState = tsMonitor;
        }
        if (FState == tsMonitor) EndEpisode(ANow, AOut);
        return;
    }
    if (FState == tsMonitor) Detect(ANow, AOut);
}

void TImplantTachy::Detect(TKordavexTime ANow, IImplantOutput& AOut) {
    // Any therapy in this episode shortens detection: vf-nid 18/24 becomes 9 of the last 12.
    const bool Redetect = FATPDone + FShocksDone > 0;
    const int Need = Redetect ? std::min(FS.VFIntervals, KRedetectVF) : FS.VFIntervals;
    const int Window = Redetect ? std::min(FS.VFWindow, KRedetectVFWindow) : FS.VFWindow;
    int InVF = 0;
    for (int I = 1; I <= std::min(FCount, Window); ++I) {
        const int V = FIntervals[size_t((FWrite - I + int(FIntervals.size())) % int(FIntervals.size()))];
        InVF += V > 0 && V <= FVFInterval;
    }
    if (InVF >= Need) {
        FInEpisode = FVFDetected = true;
        AOut.Marker(ANow, mkVF);
        ClearCounts();
        if (FShocksDone < FS.Shocks) StartCharge(ANow, AOut);
        return;
    }
    const bool HasVTZone = FVTInterval > FVFInterval;
    const int NeedVT = Redetect ? std::min(FS.VTIntervals, KRedetectVT) : FS.VTIntervals;
    if (!HasVTZone || FVTRun < NeedVT) return;
    FInEpisode = true;
    AOut.Marker(ANow, mkVT);
    // Once VF has been detected in this episode, VT gets no ATP and goes straight to shocks.
    if (FS.ATP != atpOff && FATPDone < FS.ATPSequences && !FVFDetected)
        StartATP(ANow, AOut);
    else if (FShocksDone < FS.Shocks)
        StartCharge(ANow, AOut);
    // Must come after StartATP, which reads the last four intervals to find the cycle.
    ClearCounts();
}

void TImplantTachy::StartATP(TKordavexTime ANow, IImplantOutput& AOut) {
    // The tachycardia's cycle: the mean of the last four intervals.
    int Sum = 0, N = 0;
    for (int I = 1; I <= std::min(FCount, 4); ++I) {
        Sum += FIntervals[size_t((FWrite - I + int(FIntervals.size())) % int(FIntervals.size()))];
        ++N;
    }
    const int Cycle = N > 0 ? Sum / N : FVTInterval;
    // Intervals 360, 350, 340 and 350 give a 350 ms cycle; at 81 % that is 283.5, rounded to 284
    // ms and never below 150.
    FATPCycle = std::max(KShortestATPCycle, int(std::lround(Cycle * FS.ATPCoupling / 100.0)));
    ++FATPDone;
    FATPPulse = 0;
    // The first pulse is coupled to the last sensed beat, but comes no earlier than the next
    // millisecond.
    FATPNext = std::max(ANow + 1, FLastSense + FATPCycle);
    FState = tsATP;
    AOut.Marker(ANow, mkATP, FATPDone);
}

void TImplantTachy::StartCharge(TKordavexTime ANow, IImplantOutput& AOut) {
    FEnergy = ShockEnergy(FShocksDone);
    FChargeEnd = ANow + ChargeTime(FEnergy);
    FState = tsCharging;
    AOut.Marker(ANow, mkCHG, FEnergy);
}

void TImplantTachy::DeliverShock(TKordavexTime ANow, TImplantBrady& ABrady, IImplantOutput& AOut) {
    AOut.Shock(ANow, FEnergy);
    AOut.Marker(ANow, mkSHK, FEnergy);
    ++FShocksDone;
    FState = tsMonitor;
    ClearCounts();
    // The next interval runs from the shock, and pacing waits PostShockPause.
    FLastV = ANow;
    ABrady.Suspend(ANow + FS.PostShockPause);
}

void TImplantTachy::EndEpisode(TKordavexTime ANow, IImplantOutput& AOut) {
    AOut.Marker(ANow, mkEnd);
    FInEpisode = FVFDetected = false;
    // Resetting the therapy counts gives the next episode full detection and the first energy.
    FATPDone = FShocksDone = 0;
    ClearCounts();
}

void TImplantTachy::Step(TKordavexTime ANow, bool AVSense, bool AVPaced, TImplantBrady& ABrady,
                         IImplantOutput& AOut) {
    if (AVSense) {
        // Measured from the last ventricular event of any kind: a sense, a pace, an ATP pulse or a
        // shock.
        const int Interval = FLastV >= 0 ? int(ANow - FLastV) : 60000;
        const TImplantMarkerKind Zone = Interval <= FVFInterval   ? mkFS
                                        : Interval <= FVTInterval ? mkTS
                                                                  : mkVS;
        AOut.Marker(ANow, Zone, Interval);
        FLastV = FLastSense = ANow;
        // An armed shock fires on this beat before the beat is counted as an interval.
        if (FState == tsArmed) {
            DeliverShock(ANow, ABrady, AOut); // synchronised to this beat
            return;
        }
        if (FState != tsATP) OnInterval(ANow, Interval, AOut);
    } else if (AVPaced) {
        FLastV = ANow;
        if (FState != tsATP) OnInterval(ANow, 0, AOut);
    }
    switch (FState) {
    case tsATP:
        if (ANow < FATPNext) break;
        AOut.Pace(ANow, IImplantOutput::chRV, false);
        AOut.Marker(ANow, mkTP);
        ABrady.NoteVentricularPace(ANow);
        FLastV = ANow;
        if (++FATPPulse >= FS.ATPPulses) {
            FState = tsMonitor;
            // Counts restart so that redetection judges only the rhythm after the sequence.
            ClearCounts();
        } else {
            // In a ramp the gap shrinks with each pulse: a 284 ms cycle with atp-dec 10 gives gaps
            // of 274, 264 and so on, floored at 150.
            const int Decrement = FS.ATP == atpRamp ? FS.ATPDecrement * FATPPulse : 0;
            FATPNext = ANow + std::max(KShortestATPCycle, FATPCycle - Decrement);
        }
        break;
    case tsCharging:
        if (ANow < FChargeEnd) break;
        AOut.Marker(ANow, mkCE);
        // If the rhythm is still fast, the shock waits up to KSyncWindow for a beat; otherwise the
        // charge is aborted while the episode stays open.
        if (StillFast()) {
            FState = tsArmed;
            FArmedUntil = ANow + KSyncWindow;
        } else {
            AOut.Marker(ANow, mkABT);
            FState = tsMonitor;
        }
        break;
    case tsArmed:
        if (ANow >= FArmedUntil) DeliverShock(ANow, ABrady, AOut); // no beat to synchronise to
        break;
    case tsMonitor:
        break;
    }
}
