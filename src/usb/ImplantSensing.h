#pragma once
// One sensing channel of the virtual implant: the bipolar electrogram bandpassed (about 10 to
// 100 Hz, which keeps the steep deflections and drops the slow T wave) and rectified, compared
// with a threshold outside blanking. Pacemakers use the programmed sensitivity as a fixed
// threshold; defibrillators an adjusting one that starts at a fraction of the last peak and
// decays to the programmed floor, so that fibrillation of changing amplitude is sensed at its
// true rate while T waves stay below it.
#include "../interfaces/Types.h"

class TImplantSense {
public:
    // AFloorVolts: sensitivity (the floor for an adjusting threshold); ABlank: ms blanked after a
    // sensed event, during which the event's peak is measured.
    void Setup(double AFloorVolts, bool AAdjusting, int ABlank);
    void Restart(TKordavexTime ANow);
    // One millisecond of the electrogram; true when an event is sensed.
    bool Step(TKordavexTime ANow, double ASample);
    // No sensing until AUntil (own pace, cross-chamber blanking). AAfterPace starts an adjusting
    // threshold high, so that the evoked response is not taken for a beat.
    void BlankUntil(TKordavexTime AUntil, bool AAfterPace);
    double Threshold(TKordavexTime ANow) const;
    double Level() const { return FLevel; }

private:
    double FFloor = 0.0025;
    bool FAdjusting = false;
    int FBlank = 100;
    double FHighPass = 0, FPrevious = 0, FLowPass = 0, FLevel = 0;
    double FPeak = 0;              // peak of the last sensed event (adjusting threshold)
    TKordavexTime FBlankUntil = 0; // sensing resumes after this
    TKordavexTime FDecayStart = 0; // the adjusting threshold decays from here
};
