#pragma once
// Physical exercise: a workload of 0..100 % raises the sinus rate, shortens the PR and QT
// intervals and speeds up breathing, which modulates the intracardiac amplitudes. The ECG
// traces and T-wave creators read the amplitude and QT operations on the heart loop thread;
// the setters, Start, FadeOut and StopImmediately run inside Synchronize (or on the loop).
#include "Interface.h"
#include "Subject.h"
#include "Types.h"

struct IExercise : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000B0001}");
    virtual double GetBreathRate() const = 0;      // breathing rate without exercise, per minute
    virtual int GetBreathRateMax() const = 0;      // 60
    virtual int GetBreathRateMin() const = 0;      // 12
    virtual double GetCurrentExercise() const = 0; // smoothed level, 0..100
    virtual int GetExBreathRateMax() const = 0;
    virtual int GetExBreathRateRest() const = 0;
    virtual TExerciseState GetExerciseState() const = 0;
    virtual int GetExPRIntervalMin() const = 0;
    virtual int GetExPRIntervalRest() const = 0;
    virtual int GetExSinusRateMax() const = 0;
    virtual int GetExSinusRateRest() const = 0;
    // Publishes nkExerciseChanged (IExerciseMessage).
    virtual TCombinedSubjectPtr GetOnExerciseChanged() const = 0;
    virtual int GetRWaveVariability() const = 0; // percent, 0..40
    virtual int GetWorkLoad() const = 0;         // percent, 0..100
    // Rate-dependent QT interval (ms) for a beat-to-beat interval; paced beats 30 ms longer.
    virtual int GetPacedQTInterval(int ABeatToBeat) const = 0;
    virtual int GetQTInterval(int ABeatToBeat) const = 0;
    virtual void SetBreathRate(int AValue) = 0;
    virtual void SetExBreathRateMax(int AValue) = 0;
    virtual void SetExBreathRateRest(int AValue) = 0;
    virtual void SetExPRIntervalMin(int APRIntervalMin) = 0;
    virtual void SetExPRIntervalRest(int APRIntervalRest) = 0;
    virtual void SetExSinusRateMax(int AValue) = 0;
    virtual void SetExSinusRateRest(int AValue) = 0;
    virtual void SetRWaveVariability(int AValue) = 0;
    // Breathing modulation of the atrial and ventricular signals (about 1).
    virtual double AmplitudeAtrium(TKordavexTime ATime) const = 0;
    virtual double AmplitudeVentricle(TKordavexTime ATime) const = 0;
    // Heart loop, once per cycle; runs Adaptation once per simulated second.
    virtual void Action() = 0;
    virtual void Adaptation() = 0;
    virtual void SetWorkLoad(int AValue) = 0;
    virtual void FadeOut() = 0;
    virtual void Start() = 0;
    // Every rhythm but sinus rhythm and sinus tachycardia ends a running exercise at once.
    virtual void StopImmediately() = 0;
};
