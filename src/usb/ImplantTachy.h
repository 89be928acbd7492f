#pragma once
// Tachyarrhythmia detection and therapy of the virtual ICD: every sensed ventricular interval is
// classified into the VF zone, the VT zone or slower; VF is detected by N of the last M intervals
// in its zone, VT by consecutive intervals in its zone. VT first gets ATP sequences (burst or
// ramp), then shocks; VF gets shocks. Charging takes longer for more energy; at its end the
// rhythm is reconfirmed and the shock is synchronised to the next sensed beat, or the charge is
// aborted when the episode ended meanwhile. Up to six shocks per episode at rising energies,
// redetection after each therapy, post-shock pacing; a run of slow intervals ends the episode.
#include "../interfaces/VirtualAdapterBox.h"
#include "ImplantMarkers.h"

#include <array>

class TImplantBrady;

class TImplantTachy {
public:
    enum TState { tsMonitor, tsATP, tsCharging, tsArmed };

    void Setup(const TVirtualImplantSettings& ASettings);
    void Restart(TKordavexTime ANow);
    // One millisecond: AVSense is a ventricular event the sensing found outside refractory
    // periods (its zone marker is written here), AVPaced a brady pace of this step.
    void Step(TKordavexTime ANow, bool AVSense, bool AVPaced, TImplantBrady& ABrady, IImplantOutput& AOut);
    TState State() const { return FState; }
    bool InEpisode() const { return FInEpisode; }
    // Charge time of a shock of AEnergy joules (ms).
    static int ChargeTime(double AEnergy);
    // Energy of shock ANumber (0-based) of an episode.
    double ShockEnergy(int ANumber) const;

private:
    void OnInterval(TKordavexTime ANow, int AInterval, IImplantOutput& AOut);
    void Detect(TKordavexTime ANow, IImplantOutput& AOut);
    void StartATP(TKordavexTime ANow, IImplantOutput& AOut);
    void StartCharge(TKordavexTime ANow, IImplantOutput& AOut);
    void DeliverShock(TKordavexTime ANow, TImplantBrady& ABrady, IImplantOutput& AOut);
    void EndEpisode(TKordavexTime ANow, IImplantOutput& AOut);
    void ClearCounts();
    bool StillFast() const;

    TVirtualImplantSettings FS;
    int FVTInterval = 400, FVFInterval = 320;
    TState FState = tsMonitor;
    bool FInEpisode = false;
    bool FVFDetected = false;
    TKordavexTime FLastV = -1; // last ventricular event (sensed or paced)
    TKordavexTime FLastSense = -1;
    // The last intervals, newest at FWrite - 1; 0 for a paced beat.
    std::array<int, 32> FIntervals{};
    int FCount = 0, FWrite = 0;
    int FVTRun = 0, FSlowRun = 0;
    int FATPDone = 0, FShocksDone = 0;
    // ATP in progress.
    int FATPPulse = 0, FATPCycle = 0;
    TKordavexTime FATPNext = -1;
    // Charging and reconfirmation.
    TKordavexTime FChargeEnd = -1, FArmedUntil = -1;
    double FEnergy = 0;
};
