#pragma once
// Lead impedances and defects as the rest of the model reads them. The amplitudes read only
// the electrode defect factor (how much a defect weakens the sensed signal); a channel without
// an impedance component counts as intact.
#include "Interface.h"
#include "Types.h"

enum TImpedanceDefectEnum { impNormal, impFracture, impLeakage, impScar, impAir };
KX_ENUM_NAMES(TImpedanceDefectEnum, "impNormal"sv, "impFracture"sv, "impLeakage"sv, "impScar"sv, "impAir"sv);

// Setters inside Synchronize; getters on the heart loop and the box's message thread.
struct IImpedance : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C0000}");
    virtual int GetImpedance() const = 0; // ohm
    virtual int GetImpMax() const = 0;
    virtual int GetImpMin() const = 0;
    // Sends the current state to the adapter box (while it is open).
    virtual void SetCurrent() = 0;
    virtual void SetImpedance(int AValue) = 0;
};

struct IExtImpedance : virtual IImpedance {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C0100}");
    virtual TImpedanceDefectEnum GetDefect() const = 0;
    virtual int GetDefectIntValue() const = 0;
    // Factor of the sensed signal: 0 fractured, 0.2 leaking, 0.4 scarred, else 1.
    virtual double GetElectrodeDefectFactor() const = 0;
    // The impedance the implant measures on the lead (ohm).
    virtual int GetStrandImpedance() const = 0;
    virtual void SetDefect(TImpedanceDefectEnum AValue) = 0;
    virtual void SetDefectIntValue(int AValue) = 0;
};
using TExtImpedancePtr = std::shared_ptr<IExtImpedance>;

#define KX_EXT_IMPEDANCE(NAME, TEXT)                                                                         \
    struct NAME : virtual IExtImpedance {                                                                    \
        static constexpr TGUID IID = TGUID::FromString(TEXT);                                                \
    }
KX_EXT_IMPEDANCE(IImpedanceATip, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0002}");
KX_EXT_IMPEDANCE(IImpedanceARing, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0003}");
KX_EXT_IMPEDANCE(IImpedanceRVTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0004}");
KX_EXT_IMPEDANCE(IImpedanceRVRing, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0005}");
KX_EXT_IMPEDANCE(IImpedanceLVTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0006}");
KX_EXT_IMPEDANCE(IImpedanceLVRing2, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0007}");
KX_EXT_IMPEDANCE(IImpedanceLVRing3, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0008}");
KX_EXT_IMPEDANCE(IImpedanceLVRing4, "{6F3B8A41-2D5C-4E7B-9A18-0000000C0009}");
#undef KX_EXT_IMPEDANCE

struct IImpedanceCAN : virtual IImpedance {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000C000A}");
};

// The defect of the shock lead (channel 0): defective or not.
struct IImpedanceDefectICD : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{82B87582-4343-42EA-9F9C-39DE72991C87}");
    virtual TImpedanceDefectEnum GetDefect() const = 0;
    virtual int GetDefectIntValue() const = 0;
    // 0 with a defect, else 1.
    virtual double GetElectrodeDefectFactor() const = 0;
    virtual void SendImpedance() = 0;
    virtual void SetCurrent() = 0;
    virtual void SetDefect(TImpedanceDefectEnum AValue) = 0;
    virtual void SetDefectIntValue(int AValue) = 0;
};
