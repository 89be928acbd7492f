#pragma once
// The leads an ECG chart can show. The chart draws them; the settings file keeps the chosen set
// per device type.
#include "Types.h"

enum TECGLead {
    elNone = 0,
    elI = 1,
    elII = 2,
    elIII = 3,
    elA = 4,
    elRV = 5,
    elLV = 6,
    elShk = 7,
    elSVC = 8,
    elPri = 9,
    elSec = 10,
    elCS = 23,
};
constexpr int KECGLeadMax = 23;
using TECGLeads = TEnumSet<TECGLead>;
// The values a stored lead set may hold: 0..10 and 23.
constexpr uint64_t KValidECGLeadBits = 0x8007FF;
