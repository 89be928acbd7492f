#pragma once
// Bradycardia and CRT timing of the virtual implant: AAI, VVI, DDD, DDI, VDD with a lower rate,
// an upper tracking rate (Wenckebach and 2:1 emerge from it and the total atrial refractory
// period), sensed and paced AV delays, PVARP, rate hysteresis and an automatic mode switch;
// biventricular pacing with a VV delay, LV-only pacing and triggered pacing after a sensed RV event.
#include "../interfaces/VirtualAdapterBox.h"
#include "ImplantMarkers.h"

#include <array>

class TImplantBrady {
public:
    void Setup(const TVirtualImplantSettings& ASettings);
    void Restart(TKordavexTime ANow);
    // One millisecond: the events the sensing channels found (before refractory periods), then
    // the timers. AMarkVSense: write the VS marker (the ICD writes its own zone markers).
    void Step(TKordavexTime ANow, bool AAtrialSense, bool AVentricularSense, bool AMarkVSense,
              IImplantOutput& AOut);
    // No pacing before AUntil (after a shock); the escape interval starts there.
    void Suspend(TKordavexTime AUntil);
    // A ventricular pace of the ICD's (ATP) restarts the escape interval.
    void NoteVentricularPace(TKordavexTime ANow);
    bool ModeSwitched() const { return FSwitched; }
    // A sensed ventricular event outside the refractory period in this step.
    bool VentricularSensed() const { return FVSensedNow; }

private:
    bool Tracking() const;
    bool AtrialPacing() const;
    bool Ventricular() const { return FS.Mode != imAAI; }
    bool CRT() const { return FS.Mode == imCRT || FS.Mode == imCRTD; }
    void OnAtrialSense(TKordavexTime ANow, IImplantOutput& AOut);
    void OnVentricularSense(TKordavexTime ANow, bool AMark, IImplantOutput& AOut);
    void PaceAtrium(TKordavexTime ANow, IImplantOutput& AOut);
    void PaceVentricle(TKordavexTime ANow, IImplantOutput& AOut);
    void UpdateModeSwitch(TKordavexTime ANow, IImplantOutput& AOut);

    TVirtualImplantSettings FS;
    int FLRI = 1000, FURI = 461, FHRI = 1000;
    TKordavexTime FLastV = 0, FLastA = 0, FLastASensed = -1, FLastAAny = -1;
    bool FLastVSensed = false, FLastASensedEscape = false;
    TKordavexTime FAVDue = -1;
    TKordavexTime FSecondDue = -1;
    IImplantOutput::TChamber FSecondChamber = IImplantOutput::chRV;
    TKordavexTime FSuspendUntil = 0;
    bool FSwitched = false;
    bool FVSensedNow = false;
    // Atrial intervals for the mode switch (median of the last ones).
    std::array<int, 8> FAAIntervals{};
    int FAACount = 0, FAAWrite = 0;
    int FSlowAtrialRun = 0; // consecutive atrial intervals slower than the mode-switch limit
};
