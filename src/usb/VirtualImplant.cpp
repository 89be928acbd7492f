#include "VirtualImplant.h"

#include <cmath>
#include <cstring>

namespace {

// Stored energy of the shock capacitor decides the leading-edge voltage.
constexpr double KShockCapacitance = 110e-6; // F
constexpr double KShockTilt = 0.5;
constexpr double KPaceAverageFactor = 0.9; // averaged over the pulse, the output sags a little

CMD_STH32 EmptyPacket(uint8_t ACode, size_t APayload) {
    CMD_STH32 P;
    std::memset(&P, 0, sizeof P);
    P.Header.CMD = ACode;
    P.Header.LenUSB = KX_STH_PACKET_SIZE;
    P.Header.Len = uint8_t(KX_HEADER_SIZE + APayload);
    return P;
}

} // namespace

void TVirtualImplant::SetSettings(const TVirtualImplantSettings& ASettings) {
    FSettings = ASettings;
    if (FSettings.Rate < 1) FSettings.Rate = 1;
    if (FSettings.ShockBeats < 1) FSettings.ShockBeats = 1;
}

void TVirtualImplant::Restart(TKordavexTime ANow) {
    FLastA = FLastV = ANow;
    FPendingV = -1;
    FAAbove = FVAbove = false;
    FHaveV = false;
    FZoneBeats = 0;
}

CMD_STH32 TVirtualImplant::MakePacePacket(int ANegative, int APositive, double AVolts, double AWidthMs) {
    CMD_STH32 P = EmptyPacket(KXCMD_STH_PACE, sizeof(CMD_GCSTH_PACE_PARAM32));
    CMD_GCSTH_PACE_PARAM32 Pace{};
    Pace.Duration = float(AWidthMs / 1000.0);
    const bool CanPositive = APositive < 0 || APositive >= KX_VECTOR_ELECTRODES;
    // Unipolar: the whole amplitude between cathode and can; bipolar: split across both poles.
    const double Half = CanPositive ? AVolts : AVolts / 2;
    Pace.Voltage[ANegative] = float(-Half);
    Pace.Vector = TVectorBitField(1) << (2 * ANegative);
    Pace.VoltageAVGOrigin = float(-Half * KPaceAverageFactor);
    if (!CanPositive) {
        Pace.Voltage[APositive] = float(AVolts - Half);
        Pace.Vector |= TVectorBitField(2) << (2 * APositive);
        Pace.VoltageAVGDestination = float((AVolts - Half) * KPaceAverageFactor);
    }
    std::memcpy(P.Data, &Pace, sizeof Pace);
    return P;
}

CMD_STH32 TVirtualImplant::MakeShockPacket(double AEnergy) {
    CMD_STH32 P = EmptyPacket(KXCMD_STH_SHOCK, sizeof(CMD_GCSTH_SHOCK_PARAM32));
    CMD_GCSTH_SHOCK_PARAM32 S{};
    const double V = std::sqrt(2 * std::max(AEnergy, 0.0) / KShockCapacitance);
    S.Duration1 = 0.006f;
    S.Duration2 = 0.004f;
    S.Voltage1_RV = float(-V);
    S.Voltage2_RV = float(-V * (1 - KShockTilt));
    S.Energy1 = float(AEnergy * 0.75);
    S.Energy2 = float(AEnergy * 0.25);
    S.ShockType = 2; // RV to CAN
    std::memcpy(P.Data, &S, sizeof S);
    return P;
}

void TVirtualImplant::Pace(TKordavexTime ANow, bool AAtrial, const TEmit& AEmit) {
    const int Tip = AAtrial ? beATip : beRVTip;
    const int Ring = FSettings.Bipolar ? (AAtrial ? beARing : beRVRing) : beCAN;
    AEmit(MakePacePacket(Tip, Ring, FSettings.Amplitude, FSettings.Width));
    if (AAtrial) {
        FLastA = ANow;
        FPendingV = ANow + FSettings.AVDelay;
    } else {
        FLastV = ANow;
        FPendingV = -1;
        FZoneBeats = 0; // a paced beat ends a run of fast beats
    }
}

void TVirtualImplant::Shock(const TEmit& AEmit) {
    AEmit(MakeShockPacket(FSettings.ShockEnergy));
    FZoneBeats = 0;
}

void TVirtualImplant::Step(TKordavexTime ANow, const float* AChannels, const TEmit& AEmit) {
    if (FSettings.Mode == imOff) return;
    const double A = std::fabs(double(AChannels[beATip]) - double(AChannels[beARing]));
    const double V = std::fabs(double(AChannels[beRVTip]) - double(AChannels[beRVRing]));
    const bool AAbove = A >= FSettings.AtrialSense;
    const bool VAbove = V >= FSettings.VentricularSense;

    // Ventricular sensing: a rising edge outside the refractory period.
    if (VAbove && !FVAbove && ANow - FLastV >= FSettings.VentricularRefractory) {
        if (FSettings.Mode == imICD && FHaveV) {
            const double ZoneInterval = 60000.0 / std::max(FSettings.ShockZoneRate, 1);
            FZoneBeats = double(ANow - FLastV) < ZoneInterval ? FZoneBeats + 1 : 0;
        }
        FLastV = ANow;
        FHaveV = true;
        FPendingV = -1;
        if (FSettings.Mode == imICD && FZoneBeats >= FSettings.ShockBeats) Shock(AEmit);
    }
    // Atrial sensing (DDD): outside the atrial refractory period and the post-ventricular one.
    if (FSettings.Mode == imDDD && AAbove && !FAAbove && ANow - FLastA >= FSettings.AtrialRefractory &&
        ANow - FLastV >= FSettings.AtrialRefractory) {
        FLastA = ANow;
        if (FPendingV < 0) FPendingV = ANow + FSettings.AVDelay;
    }
    FAAbove = AAbove;
    FVAbove = VAbove;

    const TKordavexTime Interval = 60000 / FSettings.Rate;
    if (FSettings.Mode == imDDD) {
        if (FPendingV >= 0) {
            if (ANow >= FPendingV) Pace(ANow, false, AEmit);
        } else if (ANow - FLastV >= Interval - FSettings.AVDelay &&
                   ANow - FLastA >= FSettings.AtrialRefractory) {
            Pace(ANow, true, AEmit);
        }
    } else if (ANow - FLastV >= Interval) {
        Pace(ANow, false, AEmit);
    }
}
