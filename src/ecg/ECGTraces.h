#pragma once
// The fifteen traces: the running patterns of one ECG location each, summed once per
// millisecond with the location's amplitude factor. The container owns them; they are not
// registered themselves. Heart loop thread only (abort operations also inside Synchronize).
#include "PatternList.h"
#include "core/Factory.h"
#include "interfaces/Amplitude.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/Exercise.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"

#include <memory>

// What the amplitude factors of all traces read during one container pass (one millisecond):
// fetched from the model once, by the first trace that needs it. Outside a pass (Time -1) the
// traces read the model directly.
struct TECGPassValues {
    enum : unsigned { KRhythms = 1, KDisplayRhythms = 2, KAtrium = 4, KVentricle = 8, KDevice = 16 };
    TKordavexTime Time = -1;
    unsigned Loaded = 0;
    THeartRhythms Rhythms, DisplayRhythms;
    double AmplitudeAtrium = 1, AmplitudeVentricle = 1;
    TDeviceTypeEnum DeviceType = dtStandard;

    void Begin(TKordavexTime ATime) {
        Time = ATime;
        Loaded = 0;
    }
    void End() { Time = -1; }
};

// The amplitude factor of a trace at one millisecond: F, or for patterns with a random
// amplitude R, F * (R * Mul + Add).
struct TECGAmplitudeFactor {
    double F = 1.0;
    bool Random = false;
    double Mul = 0, Add = 0;
    double Apply(double ARandomAmplitude) const { return Random ? F * (ARandomAmplitude * Mul + Add) : F; }
};

class TECG : public TKordavexObject, public virtual IECG {
public:
    // The container owns its traces: the back link does not keep it alive.
    explicit TECG(IECGContainer* AECGContainer) : FECGContainer(AECGContainer) {}

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

    virtual TECGLocationType GetLocationType() const = 0;
    // Factor of a scaled pattern with random amplitude ARandomAmplitude in [0, 1) at ATime.
    double GetAmplitudeFactor(double ARandomAmplitude, TKordavexTime ATime) {
        return AmplitudeFactor(ATime).Apply(ARandomAmplitude);
    }
    // The trace's factor at ATime for any random amplitude.
    virtual TECGAmplitudeFactor AmplitudeFactor(TKordavexTime ATime);
    // The container's pass values this trace shares (none: it reads the model directly).
    void SetPassValues(TECGPassValues* APass) { FPass = APass; }

    // IECG
    double GetECGNewValue(TKordavexTime ATime, bool AOnlyWave) override;
    TECGPatternPtr GetQRSPattern(TKordavexTime AStartTime) override;
    TECGPatternPtr IsWaveTypeActive(TKordavexTime AStartTime, const IECGPattern& AECGPattern,
                                    bool AOverlapped) override;
    void FinishPattern(TKordavexTime AStartTime, const IECGPattern& AECGPattern) override;
    void StartECG(const TECGPatternPtr& AECGPattern) override;
    void AbortECG(bool AFinalize) override;
    void AbortECG(TECGClassEvent AECGClassEvent) override;
    void AbortEmi() override;

    size_t PatternCount() const { return FECGPatternList.Count(); }
    const TECGPatternList& Patterns() const { return FECGPatternList; }

protected:
    TKordavexTime Now() const { return FSimState ? FSimState->GetSimulationTime() : 0; }
    // The level the wave patterns that APredicate selects add to the trace at ATime.
    template <class TPredicate> double LevelOf(TKordavexTime ATime, TPredicate&& APredicate);
    // A zero pattern from ALevel at ATime: the trace returns to zero in 30 ms instead of jumping.
    void ReturnToZero(double ALevel, TKordavexTime ATime);
    // Tachycardia cycles that ended at ATime - 1 with no next cycle of their kind return to zero.
    void EndContinuousWaves(TKordavexTime ATime) {
        if (FECGPatternList.AnyStopsAt(ATime - 1)) EndContinuousWavesAt(ATime);
    }
    void EndContinuousWavesAt(TKordavexTime ATime);
    // The pass values of ATime, or nullptr outside the container's pass of ATime.
    TECGPassValues* Pass(TKordavexTime ATime) const {
        return FPass && FPass->Time == ATime ? FPass : nullptr;
    }
    // A model value of ATime: once per pass (flag AFlag of the pass values), else read now.
    template <class TValue, class TRead>
    TValue PassValue(TKordavexTime ATime, unsigned AFlag, TValue TECGPassValues::*AField,
                     TRead&& ARead) const {
        TECGPassValues* P = Pass(ATime);
        if (!P) return ARead();
        if (!(P->Loaded & AFlag)) {
            P->*AField = ARead();
            P->Loaded |= AFlag;
        }
        return P->*AField;
    }
    THeartRhythms Rhythms(TKordavexTime ATime) const {
        return PassValue(ATime, TECGPassValues::KRhythms, &TECGPassValues::Rhythms,
                         [this] { return FHeartRhythm ? FHeartRhythm->GetRhythms() : THeartRhythms{}; });
    }
    THeartRhythms DisplayRhythms(TKordavexTime ATime) const {
        return PassValue(ATime, TECGPassValues::KDisplayRhythms, &TECGPassValues::DisplayRhythms, [this] {
            return FHeartRhythm ? FHeartRhythm->GetDisplayRhythms() : THeartRhythms{};
        });
    }

    IECGContainer* FECGContainer;
    TECGPassValues* FPass = nullptr;
    TECGPatternList FECGPatternList;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<ISimState> FSimState;
};

// Surface leads and the conduction-system traces: factor 1.
class TECGI final : public TECG {
public:
    using TECG::TECG;
    TECGLocationType GetLocationType() const override { return ltECGI; }
};
class TECGII final : public TECG {
public:
    using TECG::TECG;
    TECGLocationType GetLocationType() const override { return ltECGII; }
};
class TECGIII final : public TECG {
public:
    using TECG::TECG;
    TECGLocationType GetLocationType() const override { return ltECGIII; }
};
class TECGCSPTip final : public TECG {
public:
    using TECG::TECG;
    TECGLocationType GetLocationType() const override { return ltCSPTip; }
};
class TECGCSPRing final : public TECG {
public:
    using TECG::TECG;
    TECGLocationType GetLocationType() const override { return ltCSPRing; }
};

// Electrode traces scaled by their amplitude component (factor 1 while it does not exist).
class TScaledECG : public TECG {
public:
    using TECG::TECG;
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    TECGAmplitudeFactor AmplitudeFactor(TKordavexTime ATime) override;

protected:
    // The amplitude component of the trace's electrode.
    virtual TAmplitudePtr LookupAmplitude() const = 0;
    TDeviceTypeEnum DeviceType(TKordavexTime ATime) const {
        return PassValue(ATime, TECGPassValues::KDevice, &TECGPassValues::DeviceType,
                         [this] { return FDeviceType ? FDeviceType->GetValue() : dtStandard; });
    }

    std::shared_ptr<IDeviceType> FDeviceType;
    std::shared_ptr<IExercise> FExercise;
    TAmplitudePtr FAmplitude;
};

// Atrial electrodes: smaller during atrial fibrillation, breathing-modulated otherwise.
class TScaledAtriumECG : public TScaledECG {
public:
    using TScaledECG::TScaledECG;
    TECGAmplitudeFactor AmplitudeFactor(TKordavexTime ATime) override;

protected:
    TAmplitudePtr LookupAmplitude() const override;
};

class TECGATip final : public TScaledAtriumECG {
public:
    using TScaledAtriumECG::TScaledAtriumECG;
    TECGLocationType GetLocationType() const override { return ltAtrialTip; }
    TECGAmplitudeFactor AmplitudeFactor(TKordavexTime ATime) override;
};
class TECGARing final : public TScaledAtriumECG {
public:
    using TScaledAtriumECG::TScaledAtriumECG;
    TECGLocationType GetLocationType() const override { return ltAtrialRing; }
};

// Ventricular electrodes: waxing and waning during fibrillation, varying beat to beat during
// polymorphic rhythms, breathing-modulated otherwise.
class TScaledVentricularECG : public TScaledECG {
public:
    using TScaledECG::TScaledECG;
    TECGAmplitudeFactor AmplitudeFactor(TKordavexTime ATime) override;
};

class TECGRV : public TScaledVentricularECG {
public:
    using TScaledVentricularECG::TScaledVentricularECG;
};

class TECGRVTip final : public TECGRV {
public:
    using TECGRV::TECGRV;
    TECGLocationType GetLocationType() const override { return ltVentricularRightTip; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
};
class TECGRVRing final : public TECGRV {
public:
    using TECGRV::TECGRV;
    TECGLocationType GetLocationType() const override { return ltVentricularRightRing; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
};
class TECGLVTip final : public TScaledVentricularECG {
public:
    using TScaledVentricularECG::TScaledVentricularECG;
    TECGLocationType GetLocationType() const override { return ltVentricularLeftTip; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
};
class TECGLVRing2 final : public TScaledVentricularECG {
public:
    using TScaledVentricularECG::TScaledVentricularECG;
    TECGLocationType GetLocationType() const override { return ltVentricularLeftRing2; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
};
class TECGLVRing3 final : public TScaledVentricularECG {
public:
    using TScaledVentricularECG::TScaledVentricularECG;
    TECGLocationType GetLocationType() const override { return ltVentricularLeftRing3; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
};
class TECGLVRing4 final : public TScaledVentricularECG {
public:
    using TScaledVentricularECG::TScaledVentricularECG;
    TECGLocationType GetLocationType() const override { return ltVentricularLeftRing4; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
};

// Shock-coil channels: with a subcutaneous ICD they carry its sensing vectors instead.
class TScaledDefECG : public TScaledECG {
public:
    using TScaledECG::TScaledECG;
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;
    TECGAmplitudeFactor AmplitudeFactor(TKordavexTime ATime) override;

protected:
    virtual TAmplitudePtr LookupAmplitudeSICD() const = 0;
    TAmplitudePtr FAmplitudeSICD;
};

class TECGDefRV final : public TScaledDefECG {
public:
    using TScaledDefECG::TScaledDefECG;
    TECGLocationType GetLocationType() const override { return ltDEFRV; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
    TAmplitudePtr LookupAmplitudeSICD() const override;
};
class TECGDefSVC final : public TScaledDefECG {
public:
    using TScaledDefECG::TScaledDefECG;
    TECGLocationType GetLocationType() const override { return ltDEFSVC; }

protected:
    TAmplitudePtr LookupAmplitude() const override;
    TAmplitudePtr LookupAmplitudeSICD() const override;
};
