#include "VirtualImplant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stored energy of the shock capacitor decides the leading-edge voltage.
constexpr double KShockCapacitance = 110e-6; // F
constexpr double KShockTilt = 0.5;
constexpr double KPaceAverageFactor = 0.9; // averaged over the pulse, the output sags a little
// Blanking (ms): the channel of a pulse, the ventricle after its own pulse, the atrium after a
// ventricular event (far-field), both after a shock.
constexpr int KPaceBlank = 100;
constexpr int KVentricularPaceBlank = 200;
constexpr int KPostVentricularAtrialBlank = 100;
constexpr int KShockBlank = 500;
// Post-shock pacing output.
constexpr double KPostShockVolts = 5.0;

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
    FSettings.Rate = std::max(FSettings.Rate, 1);
    const bool ICD = IsICD();
    // Pacemakers blank 100 ms after a sensed event; defibrillators 120 ms and adjust the threshold.
    FSenseA.Setup(FSettings.AtrialSense / 1000.0, false, 100);
    FSenseV.Setup(FSettings.VentricularSense / 1000.0, ICD, ICD ? 120 : 100);
    TVirtualImplantSettings Timing = FSettings;
    // A defibrillator counts every beat it senses: its refractory period is its sensing blank.
    if (ICD) Timing.VRefractory = std::min(Timing.VRefractory, 120);
    FBrady.Setup(Timing);
    FTachy.Setup(FSettings);
}

void TVirtualImplant::Restart(TKordavexTime ANow) {
    FSenseA.Restart(ANow);
    FSenseV.Restart(ANow);
    FBrady.Restart(ANow);
    FTachy.Restart(ANow);
    FHighOutputUntil = 0;
}

std::array<uint16_t, KX_VECTOR_ELECTRODES>
TVirtualImplant::Electrodes(const TVirtualImplantSettings& ASettings) {
    std::array<uint16_t, KX_VECTOR_ELECTRODES> E{};
    const TImplantMode M = ASettings.Mode;
    const bool Atrial = M != imVVI && M != imICD;
    if (Atrial) E[beATip] = E[beARing] = 0x0001;
    if (M != imAAI) E[beRVTip] = E[beRVRing] = 0x0001;
    if (M == imICD || M == imCRTD) {
        E[beRVC] = 0x0040;
        E[beSVC] = 0x0001;
    }
    if (M == imCRT || M == imCRTD) {
        if (ASettings.LVQuadripolar) {
            // Quadripolar: every LV electrode; the tip also tells a biventricular lead.
            E[beLVTip1] = 0x0005;
            E[beLVRing2] = 0x0008;
            E[beLVRing3] = 0x0010;
            E[beLVRing4] = 0x0020;
        } else {
            E[beLVTip1] = E[beLVRing2] = 0x0001;
        }
    }
    return E;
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

void TVirtualImplant::Pace(TKordavexTime ANow, TChamber AChamber, bool AHighOutput) {
    const bool High = AHighOutput || ANow < FHighOutputUntil;
    const double Volts = High ? std::max(FSettings.Amplitude, KPostShockVolts) : FSettings.Amplitude;
    switch (AChamber) {
    case chAtrium:
        (*FEmit)(MakePacePacket(beATip, FSettings.Bipolar ? beARing : beCAN, Volts, FSettings.Width));
        // The atrial channel is blanked for its own pulse, the ventricular one for the cross-talk.
        FSenseA.BlankUntil(ANow + KPaceBlank, true);
        FSenseV.BlankUntil(ANow + FSettings.VBlank, false);
        break;
    case chRV:
        (*FEmit)(MakePacePacket(beRVTip, FSettings.Bipolar ? beRVRing : beCAN, Volts, FSettings.Width));
        FVPacedNow = true;
        break;
    case chLV: {
        const double LV = High ? std::max(FSettings.LVAmplitude, KPostShockVolts) : FSettings.LVAmplitude;
        (*FEmit)(MakePacePacket(FSettings.LVCathode, FSettings.LVAnode, LV, FSettings.Width));
        FVPacedNow = true;
        break;
    }
    }
    if (AChamber != chAtrium) {
        // The evoked response and the pulse are no beats; the atrium is blanked for far-field.
        FSenseV.BlankUntil(ANow + KVentricularPaceBlank, true);
        FSenseA.BlankUntil(ANow + KPostVentricularAtrialBlank, false);
    }
}

void TVirtualImplant::Shock(TKordavexTime ANow, double AEnergy) {
    (*FEmit)(MakeShockPacket(AEnergy));
    FSenseV.BlankUntil(ANow + KShockBlank, true);
    FSenseA.BlankUntil(ANow + KShockBlank, false);
    FHighOutputUntil = ANow + FSettings.PostShockPause + FSettings.PostShockTime;
}

void TVirtualImplant::Marker(TKordavexTime ANow, TImplantMarkerKind AKind, double AValue) {
    if (FMarkerSink) FMarkerSink(TImplantMarker{ANow, AKind, AValue});
}

void TVirtualImplant::Step(TKordavexTime ANow, const float* AChannels, const TEmit& AEmit) {
    if (FSettings.Mode == imOff) return;
    FEmit = &AEmit;
    FVPacedNow = false;
    const bool AtrialSense = FSenseA.Step(ANow, double(AChannels[beATip]) - double(AChannels[beARing]));
    const bool VentricularSense =
        FSenseV.Step(ANow, double(AChannels[beRVTip]) - double(AChannels[beRVRing]));
    if (VentricularSense) FSenseA.BlankUntil(ANow + KPostVentricularAtrialBlank, false);
    const bool ICD = IsICD();
    // The ICD's zone markers replace the brady VS; its therapy steps after the brady timing.
    FBrady.Step(ANow, AtrialSense, VentricularSense, !ICD, *this);
    if (ICD) FTachy.Step(ANow, FBrady.VentricularSensed(), FVPacedNow, FBrady, *this);
    FEmit = nullptr;
}
