#pragma once
// The drive trains: per chamber, the paces its lead delivers turned into rhythm changes
// (programmed stimulation with vulnerable-phase extra stimuli induces, a burst at a share of
// the tachycardia's own cycle terminates, very fast pacing first ends and then starts
// fibrillation); and the shock coil's detector of low-energy pulse runs. They run on the heart
// loop thread inside an element's excitation (the coil's inside the shock response) and
// allocate nothing.
#include "core/Factory.h"
#include "interfaces/Auto.h"
#include "interfaces/Chances.h"
#include "interfaces/DriveTrain.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartRhythm.h"

#include <memory>

class TDriveTrain : public TKordavexObject, public virtual IDriveTrain {
public:
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

    void AddPace(TKordavexTime ATime) override;
    void ResetCounters() override;
    void ResetPace(TKordavexTime ATime) override { SelfAction(ATime); }

    // Read-only views for the tests and the debug output.
    int GetCountDrive500() const { return FCountDrive500; }
    int GetCountVulnerablePhase() const { return FCountVulnerablePhase; }
    int GetCountFastPace() const { return FCountFastPace; }
    int GetLastSelfIntervall() const { return int(FLastSelfIntervall); }
    TFastPaceReaction GetFastPaceReaction() const { return FFastPaceReaction; }

protected:
    // The chamber's refractory state from the element list.
    virtual TKordavexTime GetEndOfRefractoryPeriod() const = 0;
    virtual bool GetIsRefractory() const = 0;
    virtual void CountPace(TKordavexTime ATime);
    virtual void ApplyFastPaceReaction();
    virtual void CheckDriveTrain() = 0;
    virtual void SelfAction(TKordavexTime ATime);

    // The chamber's own steps of CountPace: limits from the reference cycle, a drive interval,
    // the burst counters, and clearing the drive (and burst) counters.
    virtual void SetLimits(int ASelfInterval) = 0;
    virtual void CountDrive(int AInterval) = 0;
    virtual void CountBursts(int AInterval) = 0;
    virtual void ClearDrive() { FCountDrive500 = 0; }
    virtual void ClearBursts() = 0;

    bool Contains(THeartRhythmType ARhythm) const {
        return FHeartRhythm && FHeartRhythm->ContainsRhythm(ARhythm);
    }
    bool InSet(THeartRhythms ARhythms) const { return FHeartRhythm && FHeartRhythm->RhythmInSet(ARhythms); }

    TKordavexTime FLastPace = 0;
    TKordavexTime FLastPaceInterval = 0;
    TKordavexTime FLastSelfIntervall = 0;
    TKordavexTime FLastSelfAction = 0;
    int FCountDrive500 = 0;
    int FCountVulnerablePhase = 0;
    int FCountFastPace = 0;
    TKordavexTime FStartFastPace = 0;
    TKordavexTime FLastFastPace = 0;
    TFastPaceReaction FFastPaceReaction = fpReady;

    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<IATPChances> FATPChances;
    std::shared_ptr<IInductionChances> FInductionChances;
};

class TAtrialDriveTrain final : public TDriveTrain, public virtual IAtrialDriveTrain {
public:
    int GetBurst75_90() const { return FBurst75_90; }

protected:
    TKordavexTime GetEndOfRefractoryPeriod() const override;
    bool GetIsRefractory() const override;
    void ApplyFastPaceReaction() override;
    void CheckDriveTrain() override;
    void SetLimits(int ASelfInterval) override;
    void CountDrive(int AInterval) override;
    void CountBursts(int AInterval) override;
    void ClearBursts() override { FBurst75_90 = FBurstBelow75 = 0; }

private:
    int F75PercentageLimit = 0;
    int F90PercentageLimit = 0;
    int FBurst75_90 = 0;
    int FBurstBelow75 = 0;
};

class TVentricularDriveTrain : public TDriveTrain {
public:
    int GetBurst81_88() const { return FBurst81_88; }
    int GetBurst83_93() const { return FBurst83_93; }
    int GetLimit81() const { return F81PercentageLimit; }
    int GetLimit88() const { return F88PercentageLimit; }

protected:
    void ApplyFastPaceReaction() override;
    void CheckDriveTrain() override;
    void SetLimits(int ASelfInterval) override;
    void CountDrive(int AInterval) override;
    void CountBursts(int AInterval) override;
    void ClearDrive() override { FCountDrive400 = FCountDrive500 = FCountDrive600 = 0; }
    void ClearBursts() override { FBurst81_88 = FBurst83_93 = 0; }

private:
    // The shorter of the two ventricular centres' intervals (0 without either).
    int ShortestVentricularInterval() const;

    int FCountDrive400 = 0;
    int FCountDrive600 = 0;
    int F81PercentageLimit = 0;
    int F83PercentageLimit = 0;
    int F88PercentageLimit = 0;
    int F93PercentageLimit = 0;
    int FBurst81_88 = 0;
    int FBurst83_93 = 0;
};

class TVentricularLeftDriveTrain final : public TVentricularDriveTrain,
                                         public virtual IVentricularLeftDriveTrain {
protected:
    TKordavexTime GetEndOfRefractoryPeriod() const override;
    bool GetIsRefractory() const override;
};

class TVentricularRightDriveTrain final : public TVentricularDriveTrain,
                                          public virtual IVentricularRightDriveTrain {
protected:
    TKordavexTime GetEndOfRefractoryPeriod() const override;
    bool GetIsRefractory() const override;
};

// Low-energy pulses on the shock coil: a run closer than 60 ms that lasts more than 3 s induces
// once; a gap of more than 300 ms or a real shock starts over.
class TCoilDriveTrain final : public TKordavexObject, public virtual ICoilDriveTrain {
public:
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override { FInductionChances.reset(); }

    void AddPace(TKordavexTime ATime) override;
    void ResetCounters() override {}
    void ResetPace(TKordavexTime) override {
        FFastPaceReaction = fpReady;
        FStartFastPace = 0;
    }
    TFastPaceReaction GetFastPaceReaction() const { return FFastPaceReaction; }

private:
    TKordavexTime FLastPace = 0;
    TKordavexTime FStartFastPace = 0;
    TFastPaceReaction FFastPaceReaction = fpReady;
    std::shared_ptr<IInductionChances> FInductionChances;
};
