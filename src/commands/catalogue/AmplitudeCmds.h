#pragma once
// Sensed amplitudes (650-657, 663, 665, 666, 881-883) and interference (667-678) of the lead
// electrodes: enumeration values through the components' integer getter and setter. The
// interference frequency (679) is an ECG setting (ECGSettingsCmds.h).
// State-file sections: StateFileSections() (commands/StateFile.h).
#include "ModelCmds.h"
#include "interfaces/Amplitude.h"
#include "interfaces/EMI.h"

#include <vector>

// The amplitude of component I (TAmplitudeEnum ordinals the component accepts; others are
// ignored by it).
template <class TSelf, class I> class TAmplitudeCmd : public TComponentOrdinalCmd<TSelf, I> {
public:
    using TComponentOrdinalCmd<TSelf, I>::TComponentOrdinalCmd;
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TAmplitudeEnum); }
};

// The interference on the electrode of component I (TEMIEnum ordinals).
template <class TSelf, class I> class TEMICmd : public TComponentOrdinalCmd<TSelf, I> {
public:
    using TComponentOrdinalCmd<TSelf, I>::TComponentOrdinalCmd;
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TEMIEnum); }
};

#define KX_AMPLITUDE_CMD(CLASS, IDX, NAME, I)                                                                \
    class CLASS final : public TAmplitudeCmd<CLASS, I> {                                                     \
    public:                                                                                                  \
        using TAmplitudeCmd::TAmplitudeCmd;                                                                  \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

// Further members (an alias) may follow I.
#define KX_EMI_CMD(CLASS, IDX, NAME, I, ...)                                                                 \
    class CLASS final : public TEMICmd<CLASS, I> {                                                           \
    public:                                                                                                  \
        using TEMICmd::TEMICmd;                                                                              \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        __VA_ARGS__                                                                                          \
    }

KX_AMPLITUDE_CMD(TAmplitudeAtriumCmd, 650, "AmplitudeAtrium", IAmplitudeATip);
KX_AMPLITUDE_CMD(TAmplitudeAtriumFibrillationCmd, 651, "AmplitudeAtriumFibrillation",
                 IAmplitudeAFibrillationTip);

// Tip and ring of the right ventricular lead sense the same amplitude; the tip's is shown.
class TAmplitudeRightVentricleCmd final : public TAmplitudeCmd<TAmplitudeRightVentricleCmd, IAmplitudeRVTip> {
public:
    using TAmplitudeCmd::TAmplitudeCmd;
    KX_CMD_NAMES(652, "AmplitudeRightVentricle")
    static void Write(IAmplitudeRVTip& C, int32_t AValue) {
        C.SetIntValue(AValue);
        if (auto Ring = ModelPart<IAmplitudeRVRing>()) Ring->SetIntValue(AValue);
    }
};

KX_AMPLITUDE_CMD(TAmplitudeLeftVentricleTipCmd, 654, "AmplitudeLeftVentricleTip", IAmplitudeLVTip);
KX_AMPLITUDE_CMD(TAmplitudeLeftVentricleRing2Cmd, 655, "AmplitudeLeftVentricleRing2", IAmplitudeLVRing2);
KX_AMPLITUDE_CMD(TAmplitudeLeftVentricleRing3Cmd, 656, "AmplitudeLeftVentricleRing3", IAmplitudeLVRing3);
KX_AMPLITUDE_CMD(TAmplitudeLeftVentricleRing4Cmd, 657, "AmplitudeLeftVentricleRing4", IAmplitudeLVRing4);

// Both shock coils sense the same amplitude; the RV coil's is shown.
class TAmplitudeICDCmd final : public TAmplitudeCmd<TAmplitudeICDCmd, IAmplitudeDefRV> {
public:
    using TAmplitudeCmd::TAmplitudeCmd;
    KX_CMD_NAMES(663, "AmplitudeICD")
    static void Write(IAmplitudeDefRV& C, int32_t AValue) {
        C.SetIntValue(AValue);
        if (auto SVC = ModelPart<IAmplitudeDefSVC>()) SVC->SetIntValue(AValue);
    }
};

KX_AMPLITUDE_CMD(TAmplitudeSICDPrimaryCmd, 665, "AmplitudeSICDPrimary", IAmplitudeSICDPrimary);
KX_AMPLITUDE_CMD(TAmplitudeSICDSecondaryCmd, 666, "AmplitudeSICDSecondary", IAmplitudeSICDSecondary);

KX_AMPLITUDE_CMD(TCSPPWaveAmplitudeCmd, 881, "CSPPWaveAmplitude", ICSPPWaveAmplitude);
KX_AMPLITUDE_CMD(TCSPConductionSystemAmplitudeCmd, 882, "CSPConductionSystemAmplitude",
                 ICSPConductionSystemAmplitude);
KX_AMPLITUDE_CMD(TCSPQRSAmplitudeCmd, 883, "CSPQRSAmplitude", ICSPQRSAmplitude);

KX_EMI_CMD(TEMIAtriumCmd, 667, "EMIAtrium", IEMIATip, KX_CMD_ALIAS("EMIAtriumTip"));
KX_EMI_CMD(TEMIAtriumRingCmd, 668, "EMIAtriumRing", IEMIARing);
KX_EMI_CMD(TEMIRightVentricleCmd, 669, "EMIRightVentricle", IEMIRVTip, KX_CMD_ALIAS("EMIRightVentricleTip"));
KX_EMI_CMD(TEMIRightVentricleRingCmd, 670, "EMIRightVentricleRing", IEMIRVRing);
KX_EMI_CMD(TEMILeftVentricleTipCmd, 671, "EMILeftVentricleTip", IEMILVTip);
KX_EMI_CMD(TEMILeftVentricleRing2Cmd, 672, "EMILeftVentricleRing2", IEMILVRing2);
KX_EMI_CMD(TEMILeftVentricleRing3Cmd, 673, "EMILeftVentricleRing3", IEMILVRing3);
KX_EMI_CMD(TEMILeftVentricleRing4Cmd, 674, "EMILeftVentricleRing4", IEMILVRing4);
KX_EMI_CMD(TEMIRVcoilCmd, 675, "EMIRVcoil", IEMIRVcoil);
KX_EMI_CMD(TEMISVCcoilCmd, 676, "EMISVCcoil", IEMISVCcoil);
// The S-ICD's names for the two coil channels' interference.
KX_EMI_CMD(TEMIPrimaryCmd, 677, "EMIPrimary", IEMISVCcoil);
KX_EMI_CMD(TEMISecondaryCmd, 678, "EMISecondary", IEMIRVcoil);

#undef KX_AMPLITUDE_CMD
#undef KX_EMI_CMD

void AddAmplitudeCommands(std::vector<const TKordavexCmdClass*>& AList);
