/*
 * Exposes premature beats as command pairs on the element list: TPrematureCmd turns Execute or
 * SetValue(True) into a call of the class's static Fire, and TPrematureContinuousCmd flips a
 * continuous flag and names its action as its alternate. Two macros stamp out the concrete classes
 * by pasting an element-list method name for Fire and a flag name for the Get/Set calls. Both
 * families look up the element list on every call and do nothing without it.
 */
#pragma once
// Premature beats (700-715): eight actions that fire N premature beats of one chamber, coupled
// to the last beat or at once, and their switches for continuous prematures. The coupled and
// the immediate switch of one chamber share one continuous flag.
#include "ModelCmds.h"
#include "interfaces/ElementList.h"

#include <vector>

// An action with the number of beats as argument (Execute() passes 0, which the network counts
// as one beat).
template <class TSelf> class TPrematureCmd : public TKordavexCmdOf<TSelf, TExecuteCmd> {
public:
    using TKordavexCmdOf<TSelf, TExecuteCmd>::TKordavexCmdOf;
    // Declares the sub-type as integer, so Execute carries a value, which becomes the beat count.
    static constexpr TKordavexSubCommandTypes GetClassSubType() { return kcsInteger; }

protected:
    // AValue is passed on unchanged as the count, so Execute(3) asks for three premature beats.
    void DoExecute(int32_t AValue) override {
        if (auto E = ModelPart<IElementList>()) TSelf::Fire(*E, AValue);
    }
    // SetValue(True) behaves as Execute(0); SetValue(False) does nothing.
    void DoSetBoolValue(bool AValue) override {
        if (AValue) DoExecute(0);
    }
};

// The continuous switch of an action (its alternate command). Switching on fires one beat.
template <class TSelf, class TAction>
class TPrematureContinuousCmd : public TKordavexCmdOf<TSelf, TBooleanCmd> {
public:
    using TKordavexCmdOf<TSelf, TBooleanCmd>::TKordavexCmdOf;
    // The alternate is the paired action's index: 701 answers 700, and 703 answers 702.
    int GetAlternateCmdIdx() const override { return TAction::GetClassCmdIdx(); }

protected:
    bool DoGetBoolValue() override {
        auto E = ModelPart<IElementList>();
        return E && TSelf::ReadContinuous(*E);
    }
    // The flag is written before the beat is fired, so on/off state and one beat both come from a
    // single SetValue(True). SetValue(False) only clears the flag.
    void DoSetBoolValue(bool AValue) override {
        auto E = ModelPart<IElementList>();
        if (!E) return;
        TSelf::WriteContinuous(*E, AValue);
        // Here the count is 1, unlike the 0 that SetValue on the action passes.
        if (AValue) TAction::Fire(*E, 1);
    }
};

// CALL is pasted as the name of an IElementList method that takes the count, so the method must
// exist with exactly that spelling.
#define KX_PREMATURE_CMD(CLASS, IDX, NAME, ALIAS, CALL)                                                      \
    class CLASS final : public TPrematureCmd<CLASS> {                                                        \
    public:                                                                                                  \
        using TPrematureCmd::TPrematureCmd;                                                                  \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        KX_CMD_ALIAS(ALIAS)                                                                                  \
        static void Fire(IElementList& E, int32_t ACount) { E.CALL(ACount); }                                \
    }

// FLAG is pasted into Get<FLAG>/Set<FLAG> on the element list. Two classes given the same FLAG
// read and write one setting.
#define KX_PREMATURE_CONTINUOUS_CMD(CLASS, IDX, NAME, ACTION, FLAG)                                          \
    class CLASS final : public TPrematureContinuousCmd<CLASS, ACTION> {                                      \
    public:                                                                                                  \
        using TPrematureContinuousCmd::TPrematureContinuousCmd;                                              \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static bool ReadContinuous(IElementList& E) { return E.Get##FLAG(); }                                \
        static void WriteContinuous(IElementList& E, bool AValue) { E.Set##FLAG(AValue); }                   \
    }

KX_PREMATURE_CMD(TPACCmd, 700, "PAC", "PrematureAtrium", CoupledAtrialPrematureContraction);
KX_PREMATURE_CONTINUOUS_CMD(TPrematureAtriumContinuousCmd, 701, "PrematureAtriumContinuous", TPACCmd,
                            AtrialContinuousPrematures);
KX_PREMATURE_CMD(TImmediatePACCmd, 702, "ImmediatePAC", "PrematureAtriumNow",
                 ImmediateAtrialPrematureContraction);
// Shares AtrialContinuousPrematures with 701. Switching 703 on makes 701 read True as well, but
// 703 fires an immediate beat where 701 fires a coupled one.
KX_PREMATURE_CONTINUOUS_CMD(TPrematureAtriumNowContinuousCmd, 703, "PrematureAtriumNowContinuous",
                            TImmediatePACCmd, AtrialContinuousPrematures);
KX_PREMATURE_CMD(TPJCCmd, 704, "PJC", "PrematureAVNode", CoupledAVNPrematureContraction);
KX_PREMATURE_CONTINUOUS_CMD(TPrematureAVNodeContinuousCmd, 705, "PrematureAVNodeContinuous", TPJCCmd,
                            AVNContinuousPrematures);
// The name is registered as spelled; its alias is the usual way to reach it.
KX_PREMATURE_CMD(TImmdiatePJCCmd, 706, "ImmdiatePJC", "PrematureAVNodeNow", ImmediateAVNPrematureContraction);
// Shares AVNContinuousPrematures with 705; it fires through TImmdiatePJCCmd.
KX_PREMATURE_CONTINUOUS_CMD(TPrematureAVNodeNowContinuousCmd, 707, "PrematureAVNodeNowContinuous",
                            TImmdiatePJCCmd, AVNContinuousPrematures);
KX_PREMATURE_CMD(TLeftPVCCmd, 708, "LeftPVC", "PrematureLeftVentricle",
                 CoupledLeftVentricularPrematureContraction);
KX_PREMATURE_CONTINUOUS_CMD(TPrematureLeftVentricleContinuousCmd, 709, "PrematureLeftVentricleContinuous",
                            TLeftPVCCmd, LVContinuousPrematures);
KX_PREMATURE_CMD(TImmediateLeftPVCCmd, 710, "ImmediateLeftPVC", "PrematureLeftVentricleNow",
                 ImmediateLeftVentricularPrematureContraction);
// Shares LVContinuousPrematures with 709.
KX_PREMATURE_CONTINUOUS_CMD(TPrematureLeftVentricleNowContinuousCmd, 711,
                            "PrematureLeftVentricleNowContinuous", TImmediateLeftPVCCmd,
                            LVContinuousPrematures);
KX_PREMATURE_CMD(TRightPVCCmd, 712, "RightPVC", "PrematureRightVentricle",
                 CoupledRightVentricularPrematureContractions);
KX_PREMATURE_CONTINUOUS_CMD(TPrematureRightVentricleContinuousCmd, 713, "PrematureRightVentricleContinuous",
                            TRightPVCCmd, RVContinuousPrematures);
KX_PREMATURE_CMD(TImmediateRightPVCCmd, 714, "ImmediateRightPVC", "PrematureRightVentricleNow",
                 ImmediateRightVentricularPrematureContraction);
// Shares RVContinuousPrematures with 713.
KX_PREMATURE_CONTINUOUS_CMD(TPrematureRightVentricleNowContinuousCmd, 715,
                            "PrematureRightVentricleNowContinuous", TImmediateRightPVCCmd,
                            RVContinuousPrematures);

void AddPrematureCommands(std::vector<const TKordavexCmdClass*>& AList);
