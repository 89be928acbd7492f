#pragma once
// Lead impedances and defects. Each component sends its state to the adapter box (which loads
// the implant's lead outputs accordingly) on every change while the box is open, and gives the
// model the impedance the implant measures and the factor by which a defect weakens the sensed
// signal. Setters inside Synchronize; getters on the heart loop.
#include "HardWareClass.h"
#include "interfaces/Impedance.h"

class TImpedance : public THardWareClass, public virtual IImpedance {
public:
    TImpedance(int AChannel, int AValueInit, int AMax, int AMin)
        : THardWareClass(AChannel), FImpedance(AValueInit), FImpedanceInit(AValueInit), FImpMax(AMax),
          FImpMin(AMin) {}

    // Back to the initial impedance; the CAN sends it only with the next sending of all leads.
    void Reset() override { FImpedance = FImpedanceInit; }

    int GetImpedance() const override { return FImpedance; }
    int GetImpMax() const override { return FImpMax; }
    int GetImpMin() const override { return FImpMin; }
    void SetCurrent() override { Send(); }
    // 0 is ignored; other values are limited to the range.
    void SetImpedance(int AValue) override;

protected:
    virtual void Send();

    int FImpedance;
    const int FImpedanceInit, FImpMax, FImpMin;
};

class TExtImpedance : public TImpedance, public virtual IExtImpedance {
public:
    using TImpedance::TImpedance;

    // The initial impedance, the lead intact (which sends).
    void Reset() override;

    TImpedanceDefectEnum GetDefect() const override { return FDefect; }
    int GetDefectIntValue() const override { return int(FDefect); }
    double GetElectrodeDefectFactor() const override;
    int GetStrandImpedance() const override;
    void SetDefect(TImpedanceDefectEnum AValue) override;
    // Any defect of the enumeration, the scar included; another ordinal is logged and clears
    // the defect.
    void SetDefectIntValue(int AValue) override;

protected:
    void Send() override;
    void StoreDefect(TImpedanceDefectEnum AValue);

private:
    TImpedanceDefectEnum FDefect = impNormal;
};

// Electrodes that cannot scar: a scar set by its value stays out.
class TExtImpedance2 : public TExtImpedance {
public:
    using TExtImpedance::TExtImpedance;
    void SetDefect(TImpedanceDefectEnum AValue) override {
        TExtImpedance::SetDefect(AValue == impScar ? impNormal : AValue);
    }
};

class TImpedanceRV : public TExtImpedance {
public:
    using TExtImpedance::TExtImpedance;
};

#define KX_IMPEDANCE_COMPONENT(CLASS, BASE, INTERFACE, CHANNEL, INIT, MAX, MIN)                              \
    class CLASS final : public BASE, public virtual INTERFACE {                                              \
    public:                                                                                                  \
        CLASS() : BASE(CHANNEL, INIT, MAX, MIN) {}                                                           \
    }
KX_IMPEDANCE_COMPONENT(TImpedanceATip, TExtImpedance, IImpedanceATip, 2, 400, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceARing, TExtImpedance2, IImpedanceARing, 3, 150, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceRVTip, TImpedanceRV, IImpedanceRVTip, 4, 380, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceRVRing, TImpedanceRV, IImpedanceRVRing, 5, 150, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceLVTip, TExtImpedance2, IImpedanceLVTip, 6, 410, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceLVRing2, TExtImpedance2, IImpedanceLVRing2, 7, 390, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceLVRing3, TExtImpedance2, IImpedanceLVRing3, 8, 440, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceLVRing4, TExtImpedance2, IImpedanceLVRing4, 9, 400, 520, 150);
KX_IMPEDANCE_COMPONENT(TImpedanceCAN, TImpedance, IImpedanceCAN, 10, 35, 45, 15);
#undef KX_IMPEDANCE_COMPONENT

// The shock lead (channel 0): defective or intact.
class TImpedanceDefectICD final : public THardWareClass, public virtual IImpedanceDefectICD {
public:
    TImpedanceDefectICD() : THardWareClass(0) {}

    void Reset() override { SetDefect(impNormal); }

    TImpedanceDefectEnum GetDefect() const override { return FDefect; }
    int GetDefectIntValue() const override { return int(FDefect); }
    double GetElectrodeDefectFactor() const override { return FDefect == impNormal ? 1.0 : 0.0; }
    void SendImpedance() override;
    void SetCurrent() override { SendImpedance(); }
    // A fracture, leakage or scar makes the lead defective; anything else intact.
    void SetDefect(TImpedanceDefectEnum AValue) override;
    void SetDefectIntValue(int AValue) override;

private:
    TImpedanceDefectEnum FDefect = impNormal;
};
