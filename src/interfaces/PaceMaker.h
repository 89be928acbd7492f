#pragma once
// The demo/extern pacemaker as the heart engine reads it; its own component adds the rest.
#include "Subject.h"
#include "Types.h"

enum TPacemakerMode {
    pmExtern,
    pmOff,
    pmDDD,
    pmD00,
    pmVVI,
    pmV00,
    pmAAI,
    pmA00,
    pmHz50A,
    pmHz50V,
    pmVDD,
    pmDDI,
    pmDDD0V
};
KX_ENUM_NAMES(TPacemakerMode, "pmExtern"sv, "pmOff"sv, "pmDDD"sv, "pmD00"sv, "pmVVI"sv, "pmV00"sv, "pmAAI"sv,
              "pmA00"sv, "pmHz50A"sv, "pmHz50V"sv, "pmVDD"sv, "pmDDI"sv, "pmDDD0V"sv);

struct IPaceMaker : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0002}");
    // Heart loop thread or inside Synchronize.
    virtual TPacemakerMode GetMode() const = 0;
    virtual int GetStimulationAVDelayInit() const = 0; // 200 ms
    virtual int GetStimulationRateMax() const = 0;     // per minute
    // Whether the demo pacemaker paces bipolar on the electrode of that event type (1 atrial,
    // 2 right ventricular, 3 left ventricular, 10 conduction system).
    virtual bool GetBipolar(int AEventType) const = 0;
    // nkPacemakerChanged with an IPaceMakerMessage: the old mode's empty message, then the new one's.
    virtual TCombinedSubjectPtr GetOnPacemakerChanged() const = 0;
    // Heart loop thread, once per cycle.
    virtual void Action() = 0;
    // The real device on the adapter box stops pacing (the clock leaves real time, the hardware
    // stops) or may pace again (back in real time, with the box open).
    virtual void SetPMOffIfExtern() = 0;
    virtual void RestoreExternPMMode() = 0;
};

// The demo pacemaker's settings as the commands change them (inside Synchronize).
struct IDemoPaceMaker : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0004}");
    virtual int GetStimulationRate() const = 0;
    virtual int GetStimulationRateMin() const = 0;
    virtual int GetModeStimulationRateMax() const = 0;
    virtual void SetStimulationRate(int AValue) = 0;
    virtual int GetHysteresisRate() const = 0;
    virtual int GetHysteresisRateMin() const = 0;
    virtual int GetDemoStimulationRateMax() const = 0;
    virtual void SetHysteresisRate(int AValue) = 0;
    virtual int GetStimulationAVDelay() const = 0;
    virtual int GetAVMin() const = 0;
    virtual int GetAVMax() const = 0;
    virtual void SetStimulationAVDelay(int AValue) = 0;
    virtual int GetStimulationRLDelay() const = 0;
    virtual int GetRLDelayMin() const = 0;
    virtual int GetRLDelayMax() const = 0;
    virtual void SetStimulationRLDelay(int AValue) = 0;
    virtual int GetModeIntValue() const = 0; // ordinal of TPacemakerMode
    virtual void SetModeIntValue(int AValue) = 0;
    virtual void SetMode(TPacemakerMode AValue) = 0;
};

// The demo ICD.
struct IDemoDefi : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0005}");
    virtual bool GetActive() const = 0;
    virtual void SetActive(bool AValue) = 0;
    virtual double GetEnergy() const = 0; // joule
    virtual double GetMinEnergy() const = 0;
    virtual double GetMaxEnergy() const = 0;
    // Ignored while charging; limited to GetMinEnergy..GetMaxEnergy.
    virtual void SetEnergy(double AValue) = 0;
    // nkDemoDefiChanged with an IDataInterface<bool>: whether it charges.
    virtual TCombinedSubjectPtr GetOnDemoDefiChanged() const = 0;
    // Heart loop thread, once per cycle: the shock once the charge time has passed.
    virtual void Action() = 0;
};
