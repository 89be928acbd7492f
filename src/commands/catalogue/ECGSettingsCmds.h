/*
 * Wraps individual IECGSettings values as commands. Integer values use a local macro whose range
 * comes from the settings' own Min and Max getters, flags use KX_BOOL_CMD, and the two
 * enumerations are written out as explicit classes. Each command forwards straight to the settings
 * component. The interference-frequency command checks its ordinal itself before writing.
 */
#pragma once
// The ECG settings' rows (234, 235, 254-256, 268, 679, 876-878, 887): QRS width with bundle
// branch block, T-wave and PVC amplitudes, crosstalk width, interference frequency and the
// currents of injury.
#include "ModelCmds.h"
#include "interfaces/ECG.h"

#include <vector>

// An integer setting X of the ECG settings: Get<X>/Set<X> with the range Get<X>Min..Max.
#define KX_ECG_SETTINGS_INT_CMD(CLASS, IDX, NAME, X)                                                         \
    class CLASS final : public TComponentIntCmd<CLASS, IECGSettings> {                                       \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IECGSettings& C) { return C.Get##X(); }                                          \
        static void Write(IECGSettings& C, int32_t AValue) { C.Set##X(AValue); }                             \
        static int32_t Min(IECGSettings& C) { return C.Get##X##Min(); }                                      \
        static int32_t Max(IECGSettings& C) { return C.Get##X##Max(); }                                      \
    }

// Token pasting turns X = BBBQRSWidth into GetBBBQRSWidth, SetBBBQRSWidth, GetBBBQRSWidthMin and
// GetBBBQRSWidthMax, so every use of the macro needs all four members on IECGSettings.
KX_ECG_SETTINGS_INT_CMD(TBBBQRSWidthCmd, 234, "BBBQRSWidth", BBBQRSWidth);
KX_BOOL_CMD(TBBBQRSReductionByMPPCmd, 235, "BBBQRSReductionByMPP", IECGSettings, BBBQRSReductionByMPP);

class TTWaveAmplitudeTypeCmd final : public TComponentEnumCmd<TTWaveAmplitudeTypeCmd, IECGSettings> {
public:
    using TComponentEnumCmd::TComponentEnumCmd;
    KX_CMD_NAMES(254, "TWaveAmplitudeType")
    KX_CMD_ALIAS("AmplitudeTWave")
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TWaveAmplitudeType); }
    // The value is exchanged as an ordinal through the settings' IntValue accessors, so the enum's
    // ordinals are the command's values; there is no range check here.
    static int32_t Read(IECGSettings& C) { return C.GetTWaveAmplitudeTypeIntValue(); }
    static void Write(IECGSettings& C, int32_t AValue) { C.SetTWaveAmplitudeTypeIntValue(AValue); }
};

KX_ECG_SETTINGS_INT_CMD(TLeftPVCAmplitudeCmd, 255, "LeftPVCAmplitude", LeftPVCAmplitude);
KX_ECG_SETTINGS_INT_CMD(TRightPVCAmplitudeCmd, 256, "RightPVCAmplitude", RightPVCAmplitude);
KX_ECG_SETTINGS_INT_CMD(TAPaceCrosstalkWidthCmd, 268, "APaceCrosstalkWidth", APaceCrosstalkWidth);

// The mains frequency of the interference. An ordinal that is no member is ignored.
class TEMIFrequencyCmd final : public TComponentEnumCmd<TEMIFrequencyCmd, IECGSettings> {
public:
    using TComponentEnumCmd::TComponentEnumCmd;
    KX_CMD_NAMES(679, "EMIFrequency")
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TEMIFrequencyEnum); }
    static int32_t Read(IECGSettings& C) { return C.GetEMIFrequency(); }
    static void Write(IECGSettings& C, int32_t AValue) {
        // Ordinals 0 to EnumCount-1 pass. For example, -1 or EnumCount itself falls outside, and
        // the write is dropped without error, leaving the previous frequency.
        if (AValue >= 0 && AValue < EnumCount<TEMIFrequencyEnum>())
            C.SetEMIFrequency(static_cast<TEMIFrequencyEnum>(AValue));
    }
};

KX_BOOL_CMD(TAtrialCurrentOfInjuryCmd, 876, "AtrialCurrentOfInjury", IECGSettings, AtrialCurrentOfInjury);
// The command is named right-ventricular, but it reads and writes the settings'
// VentricularCurrentOfInjury flag.
KX_BOOL_CMD(TRightVentricularCurrentOfInjuryCmd, 877, "RightVentricularCurrentOfInjury", IECGSettings,
            VentricularCurrentOfInjury);
KX_BOOL_CMD(TAffectSurfaceECGTWavesCmd, 878, "AffectSurfaceECGTWaves", IECGSettings, AffectSurfaceECGTWaves);
KX_BOOL_CMD(TConductionSystemCurrentOfInjuryCmd, 887, "ConductionSystemCurrentOfInjury", IECGSettings,
            ConductionSystemCurrentOfInjury);

void AddECGSettingsCommands(std::vector<const TKordavexCmdClass*>& AList);
