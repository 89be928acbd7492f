/*
 * Turns each step button into a command that, when executed, nudges one rate or interval of a
 * model component found at that moment, and whose alternate index names the value command holding
 * the result. The sinus and the PR and RP interval steps use TWaitCommand. For these, KX_STEP_CMD
 * stamps out a final class with its index, name, fixed target and a static Step, and DoExecute
 * calls that Step on the component. The ventricle steps use TIncDecVentricleRateCmd instead: their
 * fast and up flags are template arguments, and each execution picks the target from the displayed
 * rhythm and keeps that choice per instance.
 */
#pragma once
// Increase and decrease (730-773): one step of a rate or interval. Each journals and publishes
// the absolute value its step produced, as its target value command.
#include "ModelCmds.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartRhythm.h"

#include <vector>

// A step of the value of command TSelf::Target on component I (TSelf::Step).
template <class TSelf, class I> class TWaitCommand : public TKordavexCmdOf<TSelf, TControlCmd> {
public:
    using TKordavexCmdOf<TSelf, TControlCmd>::TKordavexCmdOf;
    // The alternate is fixed per class: TIncreaseSinusRateCmd answers 200, the index TSinusRateCmd
    // registers under in RateCmds.h.
    int GetAlternateCmdIdx() const override { return TSelf::Target; }

protected:
    void DoExecute(int32_t /*AValue*/) override {
        if (auto C = ModelPart<I>()) TSelf::Step(*C);
    }
};

// STEP is pasted as the whole body of Step, with the component named C, so it must be a statement
// in terms of C. For example, TIncreasePRIntervalCmd gets Step(IElementList& C) {
// C.IncrementPRIntervalBy(1); }.
#define KX_STEP_CMD(CLASS, IDX, NAME, I, TARGET, STEP)                                                       \
    class CLASS final : public TWaitCommand<CLASS, I> {                                                      \
    public:                                                                                                  \
        using TWaitCommand::TWaitCommand;                                                                    \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static constexpr int Target = TARGET;                                                                \
        static void Step(I& C) { STEP; }                                                                     \
    }

namespace IncDec {
// Does nothing when the list has no sinus centre. The commands below pass ADif as +1 or -1.
inline void StepSinus(IAutoList& L, int ADif) {
    if (auto S = L.GetAutoSinus()) S->IncrementRateBy(ADif);
}
// Carries only a direction; the size of the fast step is left to the sinus centre's
// ChangeRateFast.
inline void StepSinusFast(IAutoList& L, bool AUp) {
    if (auto S = L.GetAutoSinus()) S->ChangeRateFast(AUp);
}
} // namespace IncDec

// The slow steps pass ±1 and the fast ones only a direction. All four sinus steps target 200,
// SinusRate.
KX_STEP_CMD(TIncreaseSinusRateCmd, 730, "IncreaseSinusRate", IAutoList, 200, IncDec::StepSinus(C, 1));
KX_STEP_CMD(TIncreaseSinusRateFastCmd, 731, "IncreaseSinusRateFast", IAutoList, 200,
            IncDec::StepSinusFast(C, true));
KX_STEP_CMD(TDecreaseSinusRateCmd, 732, "DecreaseSinusRate", IAutoList, 200, IncDec::StepSinus(C, -1));
KX_STEP_CMD(TDecreaseSinusRateFastCmd, 733, "DecreaseSinusRateFast", IAutoList, 200,
            IncDec::StepSinusFast(C, false));
// The PR interval steps target 210, TPRIntervalCmd in IntervalCmds.h.
KX_STEP_CMD(TIncreasePRIntervalCmd, 740, "IncreasePRInterval", IElementList, 210, C.IncrementPRIntervalBy(1));
KX_STEP_CMD(TIncreasePRIntervalFastCmd, 741, "IncreasePRIntervalFast", IElementList, 210,
            C.ChangePRIntervalFast(true));
KX_STEP_CMD(TDecreasePRIntervalCmd, 742, "DecreasePRInterval", IElementList, 210,
            C.IncrementPRIntervalBy(-1));
KX_STEP_CMD(TDecreasePRIntervalFastCmd, 743, "DecreasePRIntervalFast", IElementList, 210,
            C.ChangePRIntervalFast(false));
// The RP interval steps target 212, TRPIntervalCmd in IntervalCmds.h.
KX_STEP_CMD(TIncreaseRPIntervalCmd, 760, "IncreaseRPInterval", IElementList, 212, C.IncrementRPIntervalBy(1));
KX_STEP_CMD(TIncreaseRPIntervalFastCmd, 761, "IncreaseRPIntervalFast", IElementList, 212,
            C.ChangeRPIntervalFast(true));
KX_STEP_CMD(TDecreaseRPIntervalCmd, 762, "DecreaseRPInterval", IElementList, 212,
            C.IncrementRPIntervalBy(-1));
KX_STEP_CMD(TDecreaseRPIntervalFastCmd, 763, "DecreaseRPIntervalFast", IElementList, 212,
            C.ChangeRPIntervalFast(false));

// The ventricular rate: of the right ventricle while a right ventricular tachycardia is
// displayed, else of the left.
template <class TSelf, bool AFast, bool AUp>
class TIncDecVentricleRateCmd : public TKordavexCmdOf<TSelf, TControlCmd> {
public:
    using TKordavexCmdOf<TSelf, TControlCmd>::TKordavexCmdOf;
    // Before the first execution FTarget is 0, so the target is computed live from the current
    // rhythm. After an execution the stored choice is returned: a step taken during a right
    // ventricular tachycardia keeps answering 205 even if the rhythm has since changed.
    int GetAlternateCmdIdx() const override { return FTarget ? FTarget : Target(); }

protected:
    void DoExecute(int32_t /*AValue*/) override {
        // Decided with the step, while the loop is held: the rhythm may change afterwards.
        FTarget = Target();
        // AFast and AUp come from the template arguments; no IAutoList means no step, although
        // FTarget has already been updated.
        if (auto L = ModelPart<IAutoList>()) L->SetVRate(AFast, AUp);
    }

private:
    // Returns 205 (RightVentricleRate) only when a heart rhythm component exists and its displayed
    // rhythm is in the set {hrRVTachy}. Otherwise it returns 204 (LeftVentricleRate), and that
    // includes the case with no rhythm component.
    static int Target() {
        auto R = ModelPart<IHeartRhythm>();
        return R && R->DisplayRhythmInSet({hrRVTachy}) ? 205 : 204;
    }
    // 0 means not yet executed. Each command instance keeps its own value.
    int FTarget = 0;
};

// Unlike KX_STEP_CMD, this macro adds only the index and name, because the target and the step
// live in the template.
#define KX_VENTRICLE_RATE_CMD(CLASS, IDX, NAME, FAST, UP)                                                    \
    class CLASS final : public TIncDecVentricleRateCmd<CLASS, FAST, UP> {                                    \
    public:                                                                                                  \
        using TIncDecVentricleRateCmd::TIncDecVentricleRateCmd;                                              \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

// The two flags are (fast, up): 770 is slow up, 771 fast up, 772 slow down, 773 fast down.
KX_VENTRICLE_RATE_CMD(TIncreaseVentricleRateCmd, 770, "IncreaseVentricleRate", false, true);
KX_VENTRICLE_RATE_CMD(TIncreaseVentricleRateFastCmd, 771, "IncreaseVentricleRateFast", true, true);
KX_VENTRICLE_RATE_CMD(TDecreaseVentricleRateCmd, 772, "DecreaseVentricleRate", false, false);
KX_VENTRICLE_RATE_CMD(TDecreaseVentricleRateFastCmd, 773, "DecreaseVentricleRateFast", true, false);

void AddIncDecCommands(std::vector<const TKordavexCmdClass*>& AList);
