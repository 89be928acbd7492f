/*
 * Threshold commands bind one setting of a threshold component to a command index, and they differ
 * only in how the value is read and written. Single-lead capture thresholds are ordinals of an
 * enumeration. The quadripolar vectors share one component each, for capture or for phrenic-nerve
 * stimulation, keyed by a TIS4ThresholdVectors value. Pulse widths are floats with limits taken
 * from the component. The ICD sensing values are integers with component limits, plus a variation
 * switch. Local macros produce these shapes and are undefined again within the file.
 */
#pragma once
// Capture thresholds and pulse widths of the pacing leads (645-649, 873-875, 884-886), the
// quadripolar left ventricular vectors (680-699, 830-833) and their phrenic-nerve thresholds
// (780-799), the ICD sensing thresholds (658-662).
#include "ModelCmds.h"
#include "interfaces/Threshold.h"

#include <vector>

// The threshold of one quadripolar vector of component I (capture or phrenic nerve).
template <class TSelf, class I, TIS4ThresholdVectors AVector>
class TVectorThresholdCmd : public TComponentEnumCmd<TSelf, I> {
public:
    using TComponentEnumCmd<TSelf, I>::TComponentEnumCmd;
    // Every vector uses the same TThresholdEnum scale, capture and phrenic alike; only the key
    // differs.
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TThresholdEnum); }
    // One component holds all vectors, and GetIntValue(AVector) picks one entry. Writing 683
    // therefore changes is4TipR4 alone and leaves 680-682 as they were.
    static int32_t Read(I& C) { return C.GetIntValue(AVector); }
    static void Write(I& C, int32_t AValue) { C.SetIntValue(AVector, AValue); }
};

// Unlike the ordinal thresholds, a pulse width is a double whose limits come from the component at
// each Min or Max call, not from constants here.
template <class TSelf, class I> class TPulseWidthCmd : public TComponentFloatCmd<TSelf, I> {
public:
    using TComponentFloatCmd<TSelf, I>::TComponentFloatCmd;
    // Read and Write pass the value straight through; nothing here checks it against Min and Max.
    static double Read(I& C) { return C.GetPulseWidth(); }
    static void Write(I& C, double AValue) { C.SetPulseWidth(AValue); }
    static double Min(I& C) { return C.GetPulseWidthMin(); }
    static double Max(I& C) { return C.GetPulseWidthMax(); }
};

// A threshold of component I as an ordinal of E.
#define KX_THRESHOLD_CMD(CLASS, IDX, NAME, I, E)                                                             \
    class CLASS final : public TComponentOrdinalCmd<CLASS, I> {                                              \
    public:                                                                                                  \
        using TComponentOrdinalCmd::TComponentOrdinalCmd;                                                    \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(E); }                                    \
    }
// Each use fixes the component and the vector; the class body adds only the index and name, and
// everything else comes from TVectorThresholdCmd.
#define KX_VECTOR_THRESHOLD_CMD(CLASS, IDX, NAME, I, VECTOR)                                                 \
    class CLASS final : public TVectorThresholdCmd<CLASS, I, VECTOR> {                                       \
    public:                                                                                                  \
        using TVectorThresholdCmd::TVectorThresholdCmd;                                                      \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }
// Each use names one pulse-width component type, from IAtrialPulseWidth to ICSPPulseWidth.
#define KX_PULSE_WIDTH_CMD(CLASS, IDX, NAME, I)                                                              \
    class CLASS final : public TPulseWidthCmd<CLASS, I> {                                                    \
    public:                                                                                                  \
        using TPulseWidthCmd::TPulseWidthCmd;                                                                \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

// Atrial and RV tip capture thresholds are both ordinals of TThresholdEnum, the scale the LV
// vector and CSP thresholds also use.
KX_THRESHOLD_CMD(TThresholdAtriumCmd, 645, "ThresholdAtrium", IThresholdATip, TThresholdEnum);
KX_THRESHOLD_CMD(TThresholdRightVentricleCmd, 646, "ThresholdRightVentricle", IThresholdRVTip,
                 TThresholdEnum);
// Pulse widths for the atrium and the right and left ventricles. The left ventricle has a single
// pulse width, not one per vector.
KX_PULSE_WIDTH_CMD(TAtrialPulseWidthCmd, 647, "AtrialPulseWidth", IAtrialPulseWidth);
KX_PULSE_WIDTH_CMD(TRightVentricularPulseWidthCmd, 648, "RightVentricularPulseWidth",
                   IRightVentricularPulseWidth);
KX_PULSE_WIDTH_CMD(TLeftVentricularPulseWidthCmd, 649, "LeftVentricularPulseWidth",
                   ILeftVentricularPulseWidth);
// TTempThresholdEnum makes these ordinals of a different list than 645 and 646 use, so the same
// ordinal need not mean the same threshold.
KX_THRESHOLD_CMD(TmAThresholdAtriumCmd, 873, "mAThresholdAtrium", IThresholdATipTemp, TTempThresholdEnum);
KX_THRESHOLD_CMD(TmAThresholdRightVentricleCmd, 874, "mAThresholdRightVentricle", IThresholdRVTipTemp,
                 TTempThresholdEnum);
// A boolean on IThresholdSettings rather than on the mA threshold components themselves.
KX_BOOL_CMD(TUsemAforTemporaryThresholdsCmd, 875, "UsemAforTemporaryThresholds", IThresholdSettings,
            UsemAforTemporaryThresholds);
// Selective and non-selective CSP thresholds are two components on the common TThresholdEnum
// scale, with a CSP pulse width of its own at 886.
KX_THRESHOLD_CMD(TSelectiveCSPThresholdCmd, 884, "SelectiveCSPThreshold", IThresholdSelectiveCSP,
                 TThresholdEnum);
KX_THRESHOLD_CMD(TNonSelectiveCSPThresholdCmd, 885, "NonSelectiveCSPThreshold", IThresholdNonSelectiveCSP,
                 TThresholdEnum);
KX_PULSE_WIDTH_CMD(TCSPPulseWidthCmd, 886, "CSPPulseWidth", ICSPPulseWidth);

// There are twenty LV vectors, 680-699, and each ordered electrode pair has its own key. So
// Tip1Ring2 (is4TipR2, 681) and Ring2Tip1 (is4R2Tip, 686) are separate settings.
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleTip1CanCmd, 680, "ThresholdLeftVentricleTip1Can",
                        IThresholdIS4, is4TipCAN);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleTip1Ring2Cmd, 681, "ThresholdLeftVentricleTip1Ring2",
                        IThresholdIS4, is4TipR2);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleTip1Ring3Cmd, 682, "ThresholdLeftVentricleTip1Ring3",
                        IThresholdIS4, is4TipR3);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleTip1Ring4Cmd, 683, "ThresholdLeftVentricleTip1Ring4",
                        IThresholdIS4, is4TipR4);
// The pairs with the RV coil put it second here (is4TipRVC); the anodal commands 830-833 use the
// reversed keys is4RVCTip to is4RVCR4.
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleTip1RVCmd, 684, "ThresholdLeftVentricleTip1RV", IThresholdIS4,
                        is4TipRVC);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing2CanCmd, 685, "ThresholdLeftVentricleRing2Can",
                        IThresholdIS4, is4R2CAN);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing2Tip1Cmd, 686, "ThresholdLeftVentricleRing2Tip1",
                        IThresholdIS4, is4R2Tip);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing2Ring3Cmd, 687, "ThresholdLeftVentricleRing2Ring3",
                        IThresholdIS4, is4R2R3);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing2Ring4Cmd, 688, "ThresholdLeftVentricleRing2Ring4",
                        IThresholdIS4, is4R2R4);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing2RVCmd, 689, "ThresholdLeftVentricleRing2RV",
                        IThresholdIS4, is4R2RVC);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing3CanCmd, 690, "ThresholdLeftVentricleRing3Can",
                        IThresholdIS4, is4R3CAN);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing3Tip1Cmd, 691, "ThresholdLeftVentricleRing3Tip1",
                        IThresholdIS4, is4R3Tip);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing3Ring2Cmd, 692, "ThresholdLeftVentricleRing3Ring2",
                        IThresholdIS4, is4R3R2);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing3Ring4Cmd, 693, "ThresholdLeftVentricleRing3Ring4",
                        IThresholdIS4, is4R3R4);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing3RVCmd, 694, "ThresholdLeftVentricleRing3RV",
                        IThresholdIS4, is4R3RVC);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing4CanCmd, 695, "ThresholdLeftVentricleRing4Can",
                        IThresholdIS4, is4R4CAN);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing4Tip1Cmd, 696, "ThresholdLeftVentricleRing4Tip1",
                        IThresholdIS4, is4R4Tip);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing4Ring2Cmd, 697, "ThresholdLeftVentricleRing4Ring2",
                        IThresholdIS4, is4R4R2);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing4Ring3Cmd, 698, "ThresholdLeftVentricleRing4Ring3",
                        IThresholdIS4, is4R4R3);
KX_VECTOR_THRESHOLD_CMD(TThresholdLeftVentricleRing4RVCmd, 699, "ThresholdLeftVentricleRing4RV",
                        IThresholdIS4, is4R4RVC);
// Uses the same IThresholdIS4 component as 680-699, so these four are further entries in that one
// vector table.
KX_VECTOR_THRESHOLD_CMD(TThresholdAnodalTip1Cmd, 830, "ThresholdAnodalTip1", IThresholdIS4, is4RVCTip);
KX_VECTOR_THRESHOLD_CMD(TThresholdAnodalRing2Cmd, 831, "ThresholdAnodalRing2", IThresholdIS4, is4RVCR2);
KX_VECTOR_THRESHOLD_CMD(TThresholdAnodalRing3Cmd, 832, "ThresholdAnodalRing3", IThresholdIS4, is4RVCR3);
KX_VECTOR_THRESHOLD_CMD(TThresholdAnodalRing4Cmd, 833, "ThresholdAnodalRing4", IThresholdIS4, is4RVCR4);
// The phrenic-nerve set mirrors 680-699 on IPNSThresholdIS4, with the index raised by 100: 780
// uses is4TipCAN like 680, and 799 uses is4R4RVC like 699.
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVTip1CanCmd, 780, "PNSThresholdLVTip1Can", IPNSThresholdIS4, is4TipCAN);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVTip1Ring2Cmd, 781, "PNSThresholdLVTip1Ring2", IPNSThresholdIS4,
                        is4TipR2);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVTip1Ring3Cmd, 782, "PNSThresholdLVTip1Ring3", IPNSThresholdIS4,
                        is4TipR3);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVTip1Ring4Cmd, 783, "PNSThresholdLVTip1Ring4", IPNSThresholdIS4,
                        is4TipR4);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVTip1RVCmd, 784, "PNSThresholdLVTip1RV", IPNSThresholdIS4, is4TipRVC);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing2CanCmd, 785, "PNSThresholdLVRing2Can", IPNSThresholdIS4,
                        is4R2CAN);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing2Tip1Cmd, 786, "PNSThresholdLVRing2Tip1", IPNSThresholdIS4,
                        is4R2Tip);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing2Ring3Cmd, 787, "PNSThresholdLVRing2Ring3", IPNSThresholdIS4,
                        is4R2R3);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing2Ring4Cmd, 788, "PNSThresholdLVRing2Ring4", IPNSThresholdIS4,
                        is4R2R4);
// Keys repeat across the two tables, but 689 writes through IThresholdIS4 while 789 writes through
// IPNSThresholdIS4.
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing2RVCmd, 789, "PNSThresholdLVRing2RV", IPNSThresholdIS4, is4R2RVC);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing3CanCmd, 790, "PNSThresholdLVRing3Can", IPNSThresholdIS4,
                        is4R3CAN);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing3Tip1Cmd, 791, "PNSThresholdLVRing3Tip1", IPNSThresholdIS4,
                        is4R3Tip);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing3Ring2Cmd, 792, "PNSThresholdLVRing3Ring2", IPNSThresholdIS4,
                        is4R3R2);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing3Ring4Cmd, 793, "PNSThresholdLVRing3Ring4", IPNSThresholdIS4,
                        is4R3R4);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing3RVCmd, 794, "PNSThresholdLVRing3RV", IPNSThresholdIS4, is4R3RVC);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing4CanCmd, 795, "PNSThresholdLVRing4Can", IPNSThresholdIS4,
                        is4R4CAN);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing4Tip1Cmd, 796, "PNSThresholdLVRing4Tip1", IPNSThresholdIS4,
                        is4R4Tip);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing4Ring2Cmd, 797, "PNSThresholdLVRing4Ring2", IPNSThresholdIS4,
                        is4R4R2);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing4Ring3Cmd, 798, "PNSThresholdLVRing4Ring3", IPNSThresholdIS4,
                        is4R4R3);
KX_VECTOR_THRESHOLD_CMD(TPNSThresholdLVRing4RVCmd, 799, "PNSThresholdLVRing4RV", IPNSThresholdIS4, is4R4RVC);

// An integer sensing threshold with limits from the component's GetMin and GetMax; the macro is
// undefined right after its two uses, 658 and 660.
#define KX_ICD_THRESHOLD_INT_CMD(CLASS, IDX, NAME, I)                                                        \
    class CLASS final : public TComponentIntCmd<CLASS, I> {                                                  \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(I& C) { return C.GetValue(); }                                                   \
        static void Write(I& C, int32_t AValue) { C.SetValue(AValue); }                                      \
        static int32_t Min(I& C) { return C.GetMin(); }                                                      \
        static int32_t Max(I& C) { return C.GetMax(); }                                                      \
    }
// The atrial and ventricular values live on separate interfaces, so each takes its limits from its
// own component.
KX_ICD_THRESHOLD_INT_CMD(TThresholdICDValueAtriumCmd, 658, "ThresholdICDValueAtrium", IThresholdICDAtrial);
// Each chamber's variation switch sits on the same component as its value, so 658/659 and 660/661
// pair up.
KX_BOOL_CMD(TThresholdICDVariationAtriumCmd, 659, "ThresholdICDVariationAtrium", IThresholdICDAtrial,
            Variation);
KX_ICD_THRESHOLD_INT_CMD(TThresholdICDValueVentricleCmd, 660, "ThresholdICDValueVentricle",
                         IThresholdICDVentricular);
KX_BOOL_CMD(TThresholdICDVariationVentricleCmd, 661, "ThresholdICDVariationVentricle",
            IThresholdICDVentricular, Variation);
#undef KX_ICD_THRESHOLD_INT_CMD

// Read from the ventricular component, written to both chambers.
class TThresholdICDDefinedByPulseWidthCmd final
    : public TComponentBoolCmd<TThresholdICDDefinedByPulseWidthCmd, IThresholdICDVentricular> {
public:
    using TComponentBoolCmd::TComponentBoolCmd;
    // Written by hand because Write reaches a second component besides the command's own.
    KX_CMD_NAMES(662, "ThresholdICDDefinedByPulseWidth")
    static bool Read(IThresholdICDVentricular& C) { return C.GetDefinedByPulseWidth(); }
    static void Write(IThresholdICDVentricular& C, bool AValue) {
        C.SetDefinedByPulseWidth(AValue);
        // Skipped when ModelPart finds no atrial component; then only the ventricle changes, and
        // Read still returns the new value.
        if (auto A = ModelPart<IThresholdICDAtrial>()) A->SetDefinedByPulseWidth(AValue);
    }
};

#undef KX_THRESHOLD_CMD
#undef KX_VECTOR_THRESHOLD_CMD
#undef KX_PULSE_WIDTH_CMD

void AddThresholdCommands(std::vector<const TKordavexCmdClass*>& AList);
