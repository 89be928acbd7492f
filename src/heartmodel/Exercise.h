#pragma once
// Physical exercise on a sinus rhythm: a smoothed exercise level follows the trainer's
// workload and moves the sinus rate, the PR and QT intervals and the breathing rate between
// their rest and exercise values; breathing modulates the intracardiac amplitudes. Action runs
// once per heart loop cycle and adapts the model once per simulated second. Exercise runs only
// during sinus rhythm or sinus tachycardia and never with a Wenckebach block.
#include "core/Factory.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/Exercise.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/Subject.h"

#include <cmath>
#include <numbers>
#include <vector>

class TExercise : public TKordavexObject,
                  public virtual IReset,
                  public virtual IObserver,
                  public virtual IExercise {
public:
    static constexpr int KBreathRateMin = 12, KBreathRateMax = 60;
    static constexpr int KRWaveVariabilityMax = 40;

    TExercise();

    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void FinalizeInterfaceLinks() override;
    void Reset() override;
    // Rhythm and block changes (on the thread that made them).
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

    double GetBreathRate() const override { return FBreathRate; }
    int GetBreathRateMax() const override { return KBreathRateMax; }
    int GetBreathRateMin() const override { return KBreathRateMin; }
    double GetCurrentExercise() const override { return FCurrentExercise; }
    int GetExBreathRateMax() const override { return FBreathRateMax; }
    int GetExBreathRateRest() const override { return FBreathRateRest; }
    TExerciseState GetExerciseState() const override { return FExerciseState; }
    int GetExPRIntervalMin() const override { return FPRIntervalMin; }
    int GetExPRIntervalRest() const override { return FPRIntervalRest; }
    int GetExSinusRateMax() const override { return FSinusRateMax; }
    int GetExSinusRateRest() const override { return FSinusRateRest; }
    TCombinedSubjectPtr GetOnExerciseChanged() const override { return FOnExerciseChanged; }
    int GetRWaveVariability() const override { return FRWaveVariability; }
    int GetWorkLoad() const override { return FWorkLoad; }
    int GetPacedQTInterval(int ABeatToBeat) const override { return GetQTInterval(ABeatToBeat) + 30; }
    int GetQTInterval(int ABeatToBeat) const override;
    void SetBreathRate(int AValue) override;
    void SetExBreathRateMax(int AValue) override;
    void SetExBreathRateRest(int AValue) override;
    void SetExPRIntervalMin(int APRIntervalMin) override;
    void SetExPRIntervalRest(int APRIntervalRest) override;
    void SetExSinusRateMax(int AValue) override;
    void SetExSinusRateRest(int AValue) override;
    void SetRWaveVariability(int AValue) override;
    double AmplitudeAtrium(TKordavexTime ATime) const override;
    double AmplitudeVentricle(TKordavexTime ATime) const override;
    void Action() override;
    void Adaptation() override;
    void SetWorkLoad(int AValue) override;
    void FadeOut() override;
    void Start() override;
    void StopImmediately() override;

    // The square-root law of the QT interval, shortened by up to 27 ms at full exercise.
    int QT(int ABeatToBeat) const;
    double GetCurrentBreathRate() const { return FCurrentBreathRate; }
    // The breathing phase b(t), -1..1, worked out now.
    double Breath(TKordavexTime ATime) const {
        return std::sin(BreathAngle(ATime - FCurrentBreathReferenceTime));
    }
    // b(t) as Action computed it for this cycle: every trace and pattern asks for the same time.
    double BreathAt(TKordavexTime ATime) const { return ATime == FBreathTime ? FBreath : Breath(ATime); }
    // The status text of the published message ("W50/23"; empty at rest).
    std::string StatusText() const;

private:
    bool Running() const { return FExerciseState != esInactive; }
    // All state changes go through here; AForce runs the stop path even when already inactive.
    void SetExerciseState(TExerciseState AState, bool AKeepRate, bool AForce = false);
    bool SinusRhythm() const;
    bool Wenckebach() const;
    void RhythmCheck();
    void Publish();
    double BreathAngle(TKordavexTime AOffset) const {
        return 2.0 * std::numbers::pi * double(AOffset) * FCurrentBreathRate / 60000.0;
    }
    // b(t) of this cycle: every breath at the same rate repeats the same offsets, so each
    // offset's value is worked out once per rate (the same call, the same value).
    double BreathOfCycle(TKordavexTime ATime);

    TKordavexTime Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }
    std::shared_ptr<IAutoSinus> Sinus() const { return FAutoList ? FAutoList->GetAutoSinus() : nullptr; }
    int SinusInit() const;
    int BeatToBeat() const { return FElementList ? FElementList->BeatToBeatElement22() : 1000; }
    TObserverPtr Self() { return TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this)); }

    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IHeartBlock> FHeartBlock;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<ISimState> FSimState;
    TCombinedSubjectPtr FRhythmChanged, FBlockChanged;

    double FCalculatedPRInterval = 170;
    double FCalculatedSinusRate = 68;
    double FCurrentExercise = 0;
    TExerciseState FExerciseState = esInactive;
    TCombinedSubjectPtr FOnExerciseChanged;
    int FPRIntervalMin = 115, FPRIntervalRest = 170;
    double FQTcurrent = 390;
    int FSinusRateMax = 136, FSinusRateRest = 68;
    int FWorkLoad = 0;
    double FCurrentBreathRate = 15;
    int FBreathRate = 15;
    int FBreathRateMax = 40, FBreathRateRest = 15;
    TKordavexTime FCurrentBreathReferenceTime = 0, FNextBreathReferenceTime = 0;
    TKordavexTime FNextAdaptReferenceTime = 0;
    TKordavexTime FBreathTime = -1;
    double FBreath = 0;
    // b by offset from the breath's start at FBreathTableRate (NaN: not yet worked out).
    std::vector<double> FBreathTable;
    double FBreathTableRate = 0;
    int FLastExercise = 0;
    int FRWaveVariability = 7;
};
