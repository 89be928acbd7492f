/*
 * Keeps each lead's impedance and defect and, on each change, sends the box what the lead output
 * should show. An intact lead sends its impedance with switch 0, a leakage sends switch 1 and a
 * fracture sends switch 2 with a fixed value. The impedance the implant measures is derived
 * separately, so a fracture sends 550 but reports 16000.
 */
#include "Impedances.h"

#include "core/KordavexError.h"
#include "core/Round.h"
#include "interfaces/Journal.h"

#include <algorithm>
#include <cmath>

namespace {
// What the box's lead output shows for a broken lead, and the most it can show.
constexpr int KFractureSent = 550;
constexpr int KFractureMeasured = 16000;
constexpr int KLeakageMeasured = 60;

// Ten percent above the impedance, capped: 400 gives 440, and 520 gives 572, which is capped to
// 550.
int AirImpedance(int AImpedance) {
    return std::min(Round(1.1 * AImpedance), KFractureSent);
}

// The defect of an ordinal; an ordinal outside the enumeration is logged and clears the defect.
TImpedanceDefectEnum DefectOfOrdinal(const IInterface& ASender, int AValue) {
    if (AValue >= impNormal && AValue <= impAir) return TImpedanceDefectEnum(AValue);
    TKordavexFactory::ErrorLog()->Write(ASender,
                                        EKordavexError("Invalid lead defect " + std::to_string(AValue)));
    return impNormal;
}
} // namespace

void TImpedance::SetImpedance(int AValue) {
    if (AValue == 0) return;
    // Example for a tip lead with range 150..520: 600 gives 520 and 100 gives 150.
    FImpedance = std::clamp(AValue, FImpMin, FImpMax);
    Send();
}

void TImpedance::Send() {
    SendToBox(GetChannel(), 0, float(FImpedance));
}

void TExtImpedance::Reset() {
    TImpedance::Reset();
    SetDefect(impNormal);
}

double TExtImpedance::GetElectrodeDefectFactor() const {
    switch (FDefect) {
    case impFracture:
        return 0.0;
    case impLeakage:
        return 0.2;
    case impScar:
        return 0.4;
    default:
        return 1.0;
    }
}

int TExtImpedance::GetStrandImpedance() const {
    switch (FDefect) {
    case impFracture:
        return KFractureMeasured;
    case impLeakage:
        return KLeakageMeasured;
    case impAir:
        return AirImpedance(FImpedance);
    default:
        return FImpedance;
    }
}

void TExtImpedance::SetDefect(TImpedanceDefectEnum AValue) {
    StoreDefect(AValue);
}

void TExtImpedance::StoreDefect(TImpedanceDefectEnum AValue) {
    // The range check repeats here so that an out-of-range enum value is stored as intact.
    FDefect = AValue >= impNormal && AValue <= impAir ? AValue : impNormal;
    Send();
}

void TExtImpedance::SetDefectIntValue(int AValue) {
    StoreDefect(DefectOfOrdinal(*this, AValue));
}

void TExtImpedance::Send() {
    switch (FDefect) {
    case impLeakage:
        SendToBox(GetChannel(), 1, float(FImpedance));
        break;
    case impFracture:
        SendToBox(GetChannel(), 2, float(KFractureSent));
        break;
    case impAir:
        SendToBox(GetChannel(), 0, float(AirImpedance(FImpedance)));
        break;
    default:
        SendToBox(GetChannel(), 0, float(FImpedance));
        break;
    }
}

// The shock lead always sends impedance 0, with switch 0 while intact and 2 while defective.
void TImpedanceDefectICD::SendImpedance() {
    SendToBox(GetChannel(), FDefect == impNormal ? 0 : 2, 0);
}

void TImpedanceDefectICD::SetDefect(TImpedanceDefectEnum AValue) {
    // Air and every other value leave the shock lead intact.
    FDefect = AValue == impFracture || AValue == impLeakage || AValue == impScar ? impFracture : impNormal;
    SendImpedance();
}

void TImpedanceDefectICD::SetDefectIntValue(int AValue) {
    SetDefect(DefectOfOrdinal(*this, AValue));
}
