/*
 * Builds the lead impedance commands from two templates. The value template forwards Read and
 * Write to the electrode component's impedance but always takes its range from the atrial tip
 * component. The defect template stores the defect and then also drives the interference command
 * of the same electrode through the command manager. Each electrode has its own component
 * interface, and two macros stamp out one value class and one defect class per electrode with its
 * index, name and interference index. The can gets a hand-written value class that uses the can
 * component's own range.
 */
#pragma once
// Lead impedances and defects (620-643). Values in ohm with the atrial tip's range (the can
// has its own); a lead defect also sets the interference of its electrode: small artefacts
// for a fracture or leakage, off otherwise.
#include "ModelCmds.h"
#include "interfaces/EMI.h"
#include "interfaces/Impedance.h"

#include <vector>

template <class TSelf, class I> class TImpedanceCmd : public TComponentIntCmd<TSelf, I> {
public:
    using TComponentIntCmd<TSelf, I>::TComponentIntCmd;
    static int32_t Read(I& C) { return C.GetImpedance(); }
    static void Write(I& C, int32_t AValue) { C.SetImpedance(AValue); }
    // Min and Max ignore C and ask the atrial tip component instead. Every electrode using this
    // template therefore shares the atrial tip's limits, and with no atrial tip component both
    // return 0, giving a 0..0 range.
    static int32_t Min(I& /*C*/) {
        auto A = ModelPart<IImpedanceATip>();
        return A ? A->GetImpMin() : 0;
    }
    static int32_t Max(I& /*C*/) {
        auto A = ModelPart<IImpedanceATip>();
        return A ? A->GetImpMax() : 0;
    }
};

// AEMICmdIdx: the interference command of the same electrode, 0 for none.
template <class TSelf, class I, int AEMICmdIdx>
class TImpedanceDefectCmd : public TComponentEnumCmd<TSelf, I> {
public:
    using TComponentEnumCmd<TSelf, I>::TComponentEnumCmd;
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TImpedanceDefectEnum); }
    static int32_t Read(I& C) { return C.GetDefectIntValue(); }
    static void Write(I& C, int32_t AValue) { C.SetDefectIntValue(AValue); }

protected:
    // The base write runs first and the interference follow-up comes after it. When AEMICmdIdx is
    // 0, if constexpr removes the follow-up entirely.
    void DoSetIntValue(int32_t AValue) override {
        TComponentEnumCmd<TSelf, I>::DoSetIntValue(AValue);
        if constexpr (AEMICmdIdx != 0) {
            // Without the electrode component or a command manager, only the defect is written and
            // the interference stays as it was.
            if (!ModelPart<I>() || !this->FCommandManager) return;
            // Already inside the held loop: the interference command runs unsynchronized, with
            // this command's kind, and always journals and publishes.
            auto EMI = this->FCommandManager->GetCommandByIdx(AEMICmdIdx, this->FCommandKind, false);
            // If no command is registered under AEMICmdIdx for this kind, nothing further happens.
            if (!EMI) return;
            // Example: setting 625 (right ventricular tip) to impFracture sets command 669 to
            // emiSmallArtefacts. Any other defect value sets 669 to emiOFF, replacing whatever
            // interference was set on that electrode before.
            const bool Noisy = AValue == impFracture || AValue == impLeakage;
            EMI->SetValue(int32_t(Noisy ? emiSmallArtefacts : emiOFF), false);
        }
    }
};

// Each use of either macro yields a final class that adds only its index and name; all behaviour
// comes from the template.
#define KX_IMPEDANCE_CMD(CLASS, IDX, NAME, I)                                                                \
    class CLASS final : public TImpedanceCmd<CLASS, I> {                                                     \
    public:                                                                                                  \
        using TImpedanceCmd::TImpedanceCmd;                                                                  \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }
#define KX_IMPEDANCE_DEFECT_CMD(CLASS, IDX, NAME, I, EMI)                                                    \
    class CLASS final : public TImpedanceDefectCmd<CLASS, I, EMI> {                                          \
    public:                                                                                                  \
        using TImpedanceDefectCmd::TImpedanceDefectCmd;                                                      \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

KX_IMPEDANCE_CMD(TImpedanceValueAtriumTipCmd, 620, "ImpedanceValueAtriumTip", IImpedanceATip);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectAtriumTipCmd, 621, "ImpedanceDefectAtriumTip", IImpedanceATip, 667);
KX_IMPEDANCE_CMD(TImpedanceValueAtriumRingCmd, 622, "ImpedanceValueAtriumRing", IImpedanceARing);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectAtriumRingCmd, 623, "ImpedanceDefectAtriumRing", IImpedanceARing,
                        668);
KX_IMPEDANCE_CMD(TImpedanceValueRightVentricleTipCmd, 624, "ImpedanceValueRightVentricleTip",
                 IImpedanceRVTip);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectRightVentricleTipCmd, 625, "ImpedanceDefectRightVentricleTip",
                        IImpedanceRVTip, 669);
KX_IMPEDANCE_CMD(TImpedanceValueRightVentricleRingCmd, 626, "ImpedanceValueRightVentricleRing",
                 IImpedanceRVRing);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectRightVentricleRingCmd, 627, "ImpedanceDefectRightVentricleRing",
                        IImpedanceRVRing, 670);
KX_IMPEDANCE_CMD(TImpedanceValueLeftVentricleTipCmd, 628, "ImpedanceValueLeftVentricleTip", IImpedanceLVTip);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectLeftVentricleTipCmd, 629, "ImpedanceDefectLeftVentricleTip",
                        IImpedanceLVTip, 671);
KX_IMPEDANCE_CMD(TImpedanceValueLeftVentricleRing2Cmd, 630, "ImpedanceValueLeftVentricleRing2",
                 IImpedanceLVRing2);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectLeftVentricleRing2Cmd, 631, "ImpedanceDefectLeftVentricleRing2",
                        IImpedanceLVRing2, 672);
KX_IMPEDANCE_CMD(TImpedanceValueLeftVentricleRing3Cmd, 632, "ImpedanceValueLeftVentricleRing3",
                 IImpedanceLVRing3);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectLeftVentricleRing3Cmd, 633, "ImpedanceDefectLeftVentricleRing3",
                        IImpedanceLVRing3, 673);
KX_IMPEDANCE_CMD(TImpedanceValueLeftVentricleRing4Cmd, 634, "ImpedanceValueLeftVentricleRing4",
                 IImpedanceLVRing4);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectLeftVentricleRing4Cmd, 635, "ImpedanceDefectLeftVentricleRing4",
                        IImpedanceLVRing4, 674);
// The can has its own range.
class TImpedanceCANCmd final : public TComponentIntCmd<TImpedanceCANCmd, IImpedanceCAN> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    KX_CMD_NAMES(636, "ImpedanceCAN")
    static int32_t Read(IImpedanceCAN& C) { return C.GetImpedance(); }
    static void Write(IImpedanceCAN& C, int32_t AValue) { C.SetImpedance(AValue); }
    static int32_t Min(IImpedanceCAN& C) { return C.GetImpMin(); }
    static int32_t Max(IImpedanceCAN& C) { return C.GetImpMax(); }
};
// With an interference index of 0, an ICD defect changes no interference setting.
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectICDCmd, 637, "ImpedanceDefectICD", IImpedanceDefectICD, 0);
// The S-ICD's names for the right ventricular ring and tip.
KX_IMPEDANCE_CMD(TImpedanceValuePrimaryCmd, 640, "ImpedanceValuePrimary", IImpedanceRVRing);
// Shares interference command 670 with 627, so a defect set through either command drives the same
// interference setting.
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectPrimaryCmd, 641, "ImpedanceDefectPrimary", IImpedanceRVRing, 670);
KX_IMPEDANCE_CMD(TImpedanceValueSecondaryCmd, 642, "ImpedanceValueSecondary", IImpedanceRVTip);
KX_IMPEDANCE_DEFECT_CMD(TImpedanceDefectSecondaryCmd, 643, "ImpedanceDefectSecondary", IImpedanceRVTip, 669);
#undef KX_IMPEDANCE_CMD
#undef KX_IMPEDANCE_DEFECT_CMD

void AddImpedanceCommands(std::vector<const TKordavexCmdClass*>& AList);
