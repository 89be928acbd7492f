/*
 * Runs the brady pacing timing on a millisecond timeline. Setup turns rates into intervals and
 * Restart sets all timers to a start time. Step is called once per tick with that tick's sense
 * flags; it first gives a due second ventricular pulse, then handles senses, then decides whether
 * to pace, with pulses and markers going out through IImplantOutput. Pending events use -1 for
 * none, and Suspend holds pacing off until a given time. Atrial intervals feed a mode switch that
 * stops tracking.
 */
#include "ImplantBrady.h"

#include <algorithm>

namespace {
int IntervalOf(int ARate) {
    // Rates below 1 count as 1 (60000 ms); 70 per minute gives 857 ms.
    return 60000 / std::max(ARate, 1);
}
// Atrial intervals longer than this are no tachyarrhythmia and restart the mode-switch count.
constexpr int KLongAtrialInterval = 2000;
} // namespace

void TImplantBrady::Setup(const TVirtualImplantSettings& ASettings) {
    FS = ASettings;
    FLRI = IntervalOf(FS.Rate);
    // The upper rate interval never exceeds the lower: Rate 60 with UpperRate 50 gives 1000, not
    // 1200.
    FURI = std::min(IntervalOf(FS.UpperRate), FLRI);
    // Hysteresis applies only strictly between 0 and Rate: Rate 60 and HysteresisRate 50 give HRI
    // 1200; otherwise HRI equals LRI.
    FHRI = FS.HysteresisRate > 0 && FS.HysteresisRate < FS.Rate ? IntervalOf(FS.HysteresisRate) : FLRI;
}

void TImplantBrady::Restart(TKordavexTime ANow) {
    FLastV = FLastA = ANow;
    FLastASensed = FLastAAny = -1;
    FLastVSensed = FLastASensedEscape = false;
    FAVDue = FSecondDue = -1;
    FSuspendUntil = 0;
    FSwitched = false;
    FVSensedNow = false;
    FAACount = FAAWrite = 0;
    FSlowAtrialRun = 0;
}

bool TImplantBrady::Tracking() const {
    const bool Tracks = FS.Mode == imDDD || FS.Mode == imVDD || CRT();
    return Tracks && !FSwitched;
}

bool TImplantBrady::AtrialPacing() const {
    return FS.Mode == imDDD || FS.Mode == imDDI || FS.Mode == imAAI || CRT();
}

void TImplantBrady::Suspend(TKordavexTime AUntil) {
    // A shorter suspension never cuts an existing one; pending AV and second pulses are dropped.
    FSuspendUntil = std::max(FSuspendUntil, AUntil);
    FAVDue = FSecondDue = -1;
}

void TImplantBrady::NoteVentricularPace(TKordavexTime ANow) {
    FLastV = ANow;
    FLastVSensed = false;
    FAVDue = -1;
}

void TImplantBrady::UpdateModeSwitch(TKordavexTime ANow, IImplantOutput& AOut) {
    if (FLastAAny >= 0) {
        const int Interval = int(ANow - FLastAAny);
        if (Interval > KLongAtrialInterval) {
            FAACount = 0;
        } else {
            // A ring of the last eight short intervals; FAACount counts up to 8 and a long gap
            // empties it.
            FAAIntervals[size_t(FAAWrite)] = Interval;
            FAAWrite = (FAAWrite + 1) % int(FAAIntervals.size());
            FAACount = std::min(FAACount + 1, int(FAAIntervals.size()));
        }
    }
    FLastAAny = ANow;
    const int Limit = IntervalOf(FS.ModeSwitchRate);
    // Slot (FAAWrite + 7) % 8 holds the newest interval; the run counts consecutive atrial events
    // whose newest interval reaches the limit, and an empty ring resets it.
    FSlowAtrialRun =
        FAACount > 0 && FAAIntervals[size_t((FAAWrite + 7) % 8)] >= Limit ? FSlowAtrialRun + 1 : 0;
    const bool Switches = FS.ModeSwitchRate > 0 && (FS.Mode == imDDD || FS.Mode == imVDD || CRT());
    if (!Switches) return;
    if (FSwitched && FAACount == 0) FSlowAtrialRun = int(FAAIntervals.size()); // atrial silence
    // Switching needs eight short intervals in a row.
    if (!FSwitched && FAACount < int(FAAIntervals.size())) return;
    std::array<int, 8> Sorted = FAAIntervals;
    std::nth_element(Sorted.begin(), Sorted.begin() + 4, Sorted.end());
    // Of eight values Sorted[4] is the upper median; ModeSwitchRate 170 gives a limit of 352 ms,
    // so a median of 300 switches with a marker of 200 per minute.
    const int Median = Sorted[4];
    if (!FSwitched && Median < Limit) {
        FSwitched = true;
        FAVDue = -1;
        AOut.Marker(ANow, mkMS, 60000.0 / Median);
    } else if (FSwitched && FSlowAtrialRun >= int(FAAIntervals.size())) {
        // Back only once every interval of a whole run is slower than the limit.
        FSwitched = false;
        AOut.Marker(ANow, mkMSEnd);
    }
}

void TImplantBrady::OnAtrialSense(TKordavexTime ANow, IImplantOutput& AOut) {
    UpdateModeSwitch(ANow, AOut);
    bool Refractory;
    // The mode switch has counted this event already, refractory or not.
    if (FS.Mode == imAAI)
        Refractory = ANow - FLastA < FS.ARefractory;
    else
        Refractory = ANow - FLastV < FS.PVARP || FAVDue >= 0;
    if (Refractory) {
        AOut.Marker(ANow, mkAR);
        return;
    }
    AOut.Marker(ANow, mkAS);
    // A sensed atrial event blocks Step's atrial escape pace until the next ventricular event.
    // Tracking example: sense at 1000, SensedAVDelay 150, last V at 600, URI 500 gives max(1150,
    // 1100) = 1150.
    FLastASensed = ANow;
    if (FS.Mode == imAAI) {
        FLastA = ANow;
        FLastASensedEscape = true;
        return;
    }
    // Tracking: the ventricle follows after the sensed AV delay, but not before the upper rate
    // interval has passed since the last ventricular event.
    if (Tracking()) FAVDue = std::max(ANow + FS.SensedAVDelay, FLastV + FURI);
}

void TImplantBrady::OnVentricularSense(TKordavexTime ANow, bool AMark, IImplantOutput& AOut) {
    // Senses within VRefractory of the last ventricular event are ignored entirely: no marker, no
    // timer reset.
    if (ANow - FLastV < FS.VRefractory) return;
    FVSensedNow = true;
    if (AMark) AOut.Marker(ANow, mkVS, double(ANow - FLastV));
    FLastV = ANow;
    FLastVSensed = true;
    FAVDue = -1;
    // CRT triggered pacing paces the LV at the sense itself, unless a suspension runs.
    if (CRT() && FS.Trigger && ANow >= FSuspendUntil) {
        AOut.Pace(ANow, IImplantOutput::chLV, false);
        AOut.Marker(ANow, mkTR);
    }
}

void TImplantBrady::PaceAtrium(TKordavexTime ANow, IImplantOutput& AOut) {
    AOut.Pace(ANow, IImplantOutput::chAtrium, false);
    AOut.Marker(ANow, mkAP);
    FLastA = ANow;
    FLastASensedEscape = false;
    // The AV delay starts at the atrial pace, except in AAI.
    if (FS.Mode != imAAI) FAVDue = ANow + FS.AVDelay;
}

void TImplantBrady::PaceVentricle(TKordavexTime ANow, IImplantOutput& AOut) {
    FAVDue = -1;
    FLastV = ANow;
    FLastVSensed = false;
    if (!CRT()) {
        AOut.Pace(ANow, IImplantOutput::chRV, false);
        AOut.Marker(ANow, mkVP);
        return;
    }
    if (FS.LVOnly) {
        AOut.Pace(ANow, IImplantOutput::chLV, false);
        AOut.Marker(ANow, mkLV);
        return;
    }
    // Both ventricles; the VV delay puts one pulse after the other (> 0: LV first).
    const bool LVFirst = FS.VVDelay > 0;
    AOut.Pace(ANow, LVFirst ? IImplantOutput::chLV : IImplantOutput::chRV, false);
    AOut.Marker(ANow, mkBV, double(FS.VVDelay));
    if (FS.VVDelay == 0) {
        AOut.Pace(ANow, IImplantOutput::chLV, false);
    } else {
        FSecondDue = ANow + (LVFirst ? FS.VVDelay : -FS.VVDelay);
        FSecondChamber = LVFirst ? IImplantOutput::chRV : IImplantOutput::chLV;
    }
}

void TImplantBrady::Step(TKordavexTime ANow, bool AAtrialSense, bool AVentricularSense, bool AMarkVSense,
                         IImplantOutput& AOut) {
    FVSensedNow = false;
    // Given before senses are handled; Suspend clears it, so none comes during a suspension.
    if (FSecondDue >= 0 && ANow >= FSecondDue) {
        FSecondDue = -1;
        AOut.Pace(ANow, FSecondChamber, false);
    }
    const bool UsesAtrium = FS.Mode != imVVI && FS.Mode != imICD;
    if (AAtrialSense && UsesAtrium) OnAtrialSense(ANow, AOut);
    if (AVentricularSense && Ventricular()) OnVentricularSense(ANow, AMarkVSense, AOut);
    if (ANow < FSuspendUntil) {
        // After a shock: the escape interval starts at the end of the pause.
        FLastV = FLastA = ANow;
        return;
    }
    if (FS.Mode == imAAI) {
        // After a sensed atrial event the hysteresis interval applies.
        const int Escape = FLastASensedEscape ? FHRI : FLRI;
        if (ANow - FLastA >= Escape) PaceAtrium(ANow, AOut);
        return;
    }
    // While an AV delay runs nothing else is paced.
    if (FAVDue >= 0) {
        if (ANow >= FAVDue) PaceVentricle(ANow, AOut);
        return;
    }
    const int Escape = FLastVSensed ? FHRI : FLRI;
    const bool AtrialSensedSinceV = FLastASensed > FLastV;
    // Example with LRI 1000 and AVDelay 150: the atrium is paced 850 after the last ventricular
    // event and the AV delay brings the ventricle at 1000.
    if (AtrialPacing() && !AtrialSensedSinceV && ANow - FLastV >= Escape - FS.AVDelay &&
        ANow - FLastA >= FS.ARefractory) {
        PaceAtrium(ANow, AOut);
        return;
    }
    // Without atrial pacing, or when it is held back, the ventricle is paced once the escape
    // interval has passed.
    if (ANow - FLastV >= Escape) PaceVentricle(ANow, AOut);
}
