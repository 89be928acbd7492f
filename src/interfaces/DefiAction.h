#pragma once
// The shock response: what a shock from the connected ICD (through the adapter box) or from the
// demo ICD does to the heart.
#include "AdapterBox.h"
#include "Interface.h"
#include "Types.h"

struct IDefiAction : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{8258C67F-12D2-4FDB-8B0B-827C9018E451}");
    // The thread that delivers the box's messages, or the heart loop for the demo ICD. Energy in
    // joules, voltage in volts, phase durations in seconds, time in simulation ms, impedance in ohms.
    virtual void DoDefibrillation(TPaceOriginType APaceOriginType, float AEnergy, float AVoltage,
                                  TDefiWaveType AImpArt, float ADuration1, float ADuration2, TKordavexTime ATime,
                                  int AImpedance) = 0;
};
