#pragma once
// The sensed amplitude of each lead electrode: the trainer's chosen amplitude turned into the
// factor by which the ECG container scales the electrode's trace (1 at the peak of the
// channel's standard pattern), weakened by a lead defect where the lead has one. The three
// conduction-system pacing amplitudes are read by the element network when it starts the
// conduction-system patterns. Setters inside Synchronize; GetScale on the heart loop.
#include "HardWareClass.h"
#include "interfaces/Amplitude.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/Subject.h"

// The ordinals SetIntValue accepts: Min..Max, and am0000mV (the last) when Zero.
struct TAmplitudeRange {
    int Min, Max;
    bool Zero;
};
inline constexpr TAmplitudeRange KNoAmplitude{1, 0, false};

class TAmplitude : public THardWareClass, public virtual IAmplitude {
public:
    TAmplitude(int AChannel, double AScaleRef, TAmplitudeEnum AValueInit, TAmplitudeRange AAccepted);

    void Reset() override { SetValue(FValueInit); }

    int GetIntValue() const override { return int(FValue); }
    // The lead's defect is read live: its component announces no change.
    double GetScale() const override { return FBaseScale * DefectFactor(); }
    TAmplitudeEnum GetValue() const override { return FValue; }
    // Values the component does not accept are ignored.
    void SetIntValue(int AValue) override;
    void SetValue(TAmplitudeEnum AValue) override;

    bool Accepts(int AValue) const;
    double GetFloatValue() const { return FFloatValue; } // mV

protected:
    // The lead's defect weakens what the electrode senses.
    virtual double DefectFactor() const { return 1.0; }

private:
    const double FScaleRef; // mV at which the factor is 1
    TAmplitudeEnum FValue;
    double FFloatValue;
    double FBaseScale; // FFloatValue / FScaleRef, kept on change for the heart loop
    const TAmplitudeEnum FValueInit;
    const TAmplitudeRange FAccepted;
};

// Pacing-lead electrodes: the impedance component of the own channel carries the defect.
class TAmplitudeAV : public TAmplitude {
public:
    using TAmplitude::TAmplitude;

protected:
    double DefectFactor() const override { return ElectrodeDefectFactor(GetChannel()); }
};

class TAmplitudeV : public TAmplitudeAV {
public:
    using TAmplitudeAV::TAmplitudeAV;
};

class TAmplitudeLVBase : public TAmplitudeV {
public:
    using TAmplitudeV::TAmplitudeV;
};

class TCSPAmplitude : public TAmplitudeAV {
public:
    using TAmplitudeAV::TAmplitudeAV;
};

// Shock-channel amplitudes; the RV coil's follows the shock lead's defect.
class TAmplitudeDef : public TAmplitude {
public:
    using TAmplitude::TAmplitude;
    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

protected:
    std::shared_ptr<IImpedanceDefectICD> FDefiImp;
};

class TAmplitudeICD : public TAmplitudeDef {
public:
    using TAmplitudeDef::TAmplitudeDef;
};

// The subcutaneous device's sensing vectors: no lead defect reaches them.
class TAmplitudeSICD : public TAmplitudeDef {
public:
    using TAmplitudeDef::TAmplitudeDef;
};

// Reference peaks (mV) of the channels' standard patterns.
inline constexpr double KAtrialScaleRef = 4.0;         // antegrade P wave
inline constexpr double KVentricularScaleRef = 10.027; // ventricular electrogram
inline constexpr double KRVRingScaleRef = 11.36;
inline constexpr double KCSPScaleRef = 10.0;
inline constexpr double KDefRVScaleRef = 0.378;
inline constexpr double KDefSVCScaleRef = 0.577 * 1.3;
inline constexpr double KSICDPrimaryScaleRef = 0.485 * 1.3;
inline constexpr double KSICDSecondaryScaleRef = 0.758;

#define KX_AMPLITUDE_COMPONENT(CLASS, BASE, INTERFACE, CHANNEL, REF, INIT, MIN, MAX, ZERO)                   \
    class CLASS final : public BASE, public virtual INTERFACE {                                              \
    public:                                                                                                  \
        CLASS() : BASE(CHANNEL, REF, INIT, {MIN, MAX, ZERO}) {}                                              \
    }

KX_AMPLITUDE_COMPONENT(TAmplitudeATip, TAmplitudeAV, IAmplitudeATip, 2, KAtrialScaleRef, am0250mV, 0, 30,
                       false);
KX_AMPLITUDE_COMPONENT(TAmplitudeRVTip, TAmplitudeV, IAmplitudeRVTip, 4, KVentricularScaleRef, am1250mV, 8,
                       30, false);
// On channel 4 like the tip: it follows the RV tip's defect.
KX_AMPLITUDE_COMPONENT(TAmplitudeRVRing, TAmplitudeV, IAmplitudeRVRing, 4, KRVRingScaleRef, am1250mV, 0, 31,
                       true);
KX_AMPLITUDE_COMPONENT(TAmplitudeLVTip, TAmplitudeLVBase, IAmplitudeLVTip, 6, KVentricularScaleRef, am1250mV,
                       8, 30, false);
KX_AMPLITUDE_COMPONENT(TAmplitudeLVRing2, TAmplitudeLVBase, IAmplitudeLVRing2, 7, KVentricularScaleRef,
                       am1250mV, 8, 30, false);
KX_AMPLITUDE_COMPONENT(TAmplitudeLVRing3, TAmplitudeLVBase, IAmplitudeLVRing3, 8, KVentricularScaleRef,
                       am1250mV, 8, 30, false);
KX_AMPLITUDE_COMPONENT(TAmplitudeLVRing4, TAmplitudeLVBase, IAmplitudeLVRing4, 9, KVentricularScaleRef,
                       am1250mV, 8, 30, false);
KX_AMPLITUDE_COMPONENT(TCSPPWaveAmplitude, TCSPAmplitude, ICSPPWaveAmplitude, 4, KCSPScaleRef, am0000mV, 0,
                       20, true);
KX_AMPLITUDE_COMPONENT(TCSPConductionSystemAmplitude, TCSPAmplitude, ICSPConductionSystemAmplitude, 4,
                       KCSPScaleRef, am0100mV, 2, 20, false);
KX_AMPLITUDE_COMPONENT(TCSPQRSAmplitude, TCSPAmplitude, ICSPQRSAmplitude, 4, KCSPScaleRef, am0600mV, 0, 24,
                       true);
KX_AMPLITUDE_COMPONENT(TAmplitudeDefSVC, TAmplitudeICD, IAmplitudeDefSVC, 1, KDefSVCScaleRef, am0290mV, 1, 18,
                       false);
KX_AMPLITUDE_COMPONENT(TAmplitudeSICDPrimary, TAmplitudeSICD, IAmplitudeSICDPrimary, 1, KSICDPrimaryScaleRef,
                       am0400mV, 1, 26, false);
KX_AMPLITUDE_COMPONENT(TAmplitudeSICDSecondary, TAmplitudeSICD, IAmplitudeSICDSecondary, 0,
                       KSICDSecondaryScaleRef, am0250mV, 1, 26, false);
#undef KX_AMPLITUDE_COMPONENT

class TAmplitudeDefRV final : public TAmplitudeICD, public virtual IAmplitudeDefRV {
public:
    TAmplitudeDefRV() : TAmplitudeICD(0, KDefRVScaleRef, am0290mV, {1, 18, false}) {}

protected:
    double DefectFactor() const override { return FDefiImp ? FDefiImp->GetElectrodeDefectFactor() : 1.0; }
};

// The atrial amplitude during atrial fibrillation: fixed through commands, and back at 1.2 mV
// whenever a fibrillation rhythm starts.
class TAmplitudeAFibTip final : public TAmplitudeAV,
                                public virtual IAmplitudeAFibrillationTip,
                                public virtual IObserver {
public:
    TAmplitudeAFibTip() : TAmplitudeAV(2, KAtrialScaleRef, am0120mV, KNoAmplitude) {}
    void Initialize() override;
    void FinalizeInterfaceLinks() override;
    // On the thread that changed the rhythm.
    void Update(const TGUID& AGuid, const TMessagePtr& AData) override;

private:
    TObserverPtr Self() { return TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this)); }
    TCombinedSubjectPtr FRhythmChanged;
};
