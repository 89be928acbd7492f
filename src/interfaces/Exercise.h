#pragma once
// Physical exercise as the ECG traces and T-wave creators read it; the exercise component adds
// the workload, breathing and rate operations.
#include "Interface.h"
#include "Subject.h"
#include "Types.h"

struct IExercise : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000B0001}");
    // Heart loop thread. Breathing modulation of the atrial and ventricular signals (about 1).
    virtual double AmplitudeAtrium(TKordavexTime ATime) const = 0;
    virtual double AmplitudeVentricle(TKordavexTime ATime) const = 0;
    // Rate-dependent QT interval (ms) for a beat-to-beat interval; paced beats 30 ms longer.
    virtual int GetQTInterval(int ABeatToBeat) const = 0;
    virtual int GetPacedQTInterval(int ABeatToBeat) const = 0;
    // Heart loop thread or inside Synchronize: every rhythm but sinus rhythm and sinus
    // tachycardia ends a running exercise at once when it starts.
    virtual void StopImmediately() = 0;
};
