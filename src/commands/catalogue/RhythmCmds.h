/*
 * Defines the rhythm actions as small classes over the IHeartRhythm interface. Each class gives a
 * command index and text, the rhythm type it stands for, and a static Run that calls one
 * IHeartRhythm method with fixed arguments. TRhythmCmd supplies the shared Active test, which
 * looks the class's RhythmType up in the displayed rhythms. The KX_RHYTHM_CMD macro produces the
 * common case. Classes that need a RunOnSet or a stricter Active are written out by hand in the
 * same shape.
 */
#pragma once
// Rhythms (301-345): actions of the rhythm manager. Each is active while its rhythm type is
// among the displayed rhythms (for the coarse/fine variants: with the matching variant).
#include "ModelCmds.h"
#include "interfaces/HeartRhythm.h"

#include <vector>

// TSelf is the concrete command, so Active can read TSelf::RhythmType without a virtual call;
// every subclass must declare that constant.
template <class TSelf> class TRhythmCmd : public TComponentActionCmd<TSelf, IHeartRhythm> {
public:
    using TComponentActionCmd<TSelf, IHeartRhythm>::TComponentActionCmd;
    // Only membership counts, so several commands that share one rhythm type all report active at
    // the same time.
    static bool Active(IHeartRhythm& R) { return R.GetDisplayRhythms().Contains(TSelf::RhythmType); }
};

// Example: the first use below gives class TSinusRhythmCmd with index 301, name "SinusRhythm",
// RhythmType hrSinus, and a Run whose body is R.SinusRhythm(68, true). CALL is pasted after "R."
// as written, so it must be a complete member call.
#define KX_RHYTHM_CMD(CLASS, IDX, NAME, TYPE, CALL)                                                          \
    class CLASS final : public TRhythmCmd<CLASS> {                                                           \
    public:                                                                                                  \
        using TRhythmCmd::TRhythmCmd;                                                                        \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static constexpr THeartRhythmType RhythmType = TYPE;                                                 \
        static void Run(IHeartRhythm& R) { R.CALL; }                                                         \
    }

KX_RHYTHM_CMD(TSinusRhythmCmd, 301, "SinusRhythm", hrSinus, SinusRhythm(68, true));
KX_RHYTHM_CMD(TSinusBradyCmd, 302, "SinusBrady", hrSinusBrady, SinusBrady());
KX_RHYTHM_CMD(TSinusArrestCmd, 303, "SinusArrest", hrSinusArrest, SinusArrest());
KX_RHYTHM_CMD(TIdioventricularRhythmCmd, 304, "IdioventricularRhythm", hrIdioVentricular,
              IdioVentricularRhythm());
KX_RHYTHM_CMD(TSinusTachyCmd, 310, "SinusTachy", hrSinusTachy, SinusTachy(120));
KX_RHYTHM_CMD(TBradyTachySyndromeCmd, 311, "BradyTachySyndrome", hrAtrialBradyTachySyndrom,
              AtrialBradyTachySyndrome());
KX_RHYTHM_CMD(TParoxysmalAtrialTachyCmd, 312, "ParoxysmalAtrialTachy", hrParoxysmalAtrialTachy,
              ParoxyxmalAtrialTachycardia());
// 313 and 314 make the same call. Active tests only hrAtrialFlutter, so 313 through 316 all report
// active whenever flutter is displayed, whatever its ratio.
KX_RHYTHM_CMD(TAtrialFlutterCmd, 313, "AtrialFlutter", hrAtrialFlutter, AtrialFlutter(afr2_1));
KX_RHYTHM_CMD(TAtrialFlutter2_1Cmd, 314, "AtrialFlutter2_1", hrAtrialFlutter, AtrialFlutter(afr2_1));
KX_RHYTHM_CMD(TAtrialFlutter3_1Cmd, 315, "AtrialFlutter3_1", hrAtrialFlutter, AtrialFlutter(afr3_1));
KX_RHYTHM_CMD(TAtrialFlutter4_1Cmd, 316, "AtrialFlutter4_1", hrAtrialFlutter, AtrialFlutter(afr4_1));
KX_RHYTHM_CMD(TAtrialFibrillationCmd, 317, "AtrialFibrillation", hrAtrialFibrillation, AtrialFibrillation());
KX_RHYTHM_CMD(TCombinedAFibAFlutCmd, 318, "CombinedAFibAFlut", hrCombinedAFibAFlut, CombinedAFibAFlut());
KX_RHYTHM_CMD(TAVNodeReentryTachyCmd, 319, "AVNodeReentryTachy", hrAVNodeReentryTachy, AVNRT(180));

// The plain LV/RV tachycardia runs the default rate; set from a state file it runs 165/min.
class TLeftVentricleTachyCmd final : public TRhythmCmd<TLeftVentricleTachyCmd> {
public:
    using TRhythmCmd::TRhythmCmd;
    KX_CMD_NAMES(320, "LeftVentricleTachy")
    static constexpr THeartRhythmType RhythmType = hrLVTachy;
    // RunOnSet gives the same rate as 322, so a restored plain command lands on the Medium
    // variant's setting.
    static void Run(IHeartRhythm& R) { R.LVTachy(0); }
    static void RunOnSet(IHeartRhythm& R) { R.LVTachy(165); }
};
// The four rate variants share hrLVTachy with 320, so all five report active together during any
// LV tachycardia, whatever its rate.
KX_RHYTHM_CMD(TLeftVentricleTachySlowCmd, 321, "LeftVentricleTachySlow", hrLVTachy, LVTachy(130));
KX_RHYTHM_CMD(TLeftVentricleTachyMediumCmd, 322, "LeftVentricleTachyMedium", hrLVTachy, LVTachy(165));
KX_RHYTHM_CMD(TLeftVentricleTachyFastCmd, 323, "LeftVentricleTachyFast", hrLVTachy, LVTachy(220));
KX_RHYTHM_CMD(TLeftVentricleTachyVeryFastCmd, 324, "LeftVentricleTachyVeryFast", hrLVTachy, LVTachy(250));

// Same pattern as 320-324, for the right ventricle, with the same rates and the same shared
// activity.
class TRightVentricleTachyCmd final : public TRhythmCmd<TRightVentricleTachyCmd> {
public:
    using TRhythmCmd::TRhythmCmd;
    KX_CMD_NAMES(330, "RightVentricleTachy")
    static constexpr THeartRhythmType RhythmType = hrRVTachy;
    static void Run(IHeartRhythm& R) { R.RVTachy(0); }
    static void RunOnSet(IHeartRhythm& R) { R.RVTachy(165); }
};
KX_RHYTHM_CMD(TRightVentricleTachySlowCmd, 331, "RightVentricleTachySlow", hrRVTachy, RVTachy(130));
KX_RHYTHM_CMD(TRightVentricleTachyMediumCmd, 332, "RightVentricleTachyMedium", hrRVTachy, RVTachy(165));
KX_RHYTHM_CMD(TRightVentricleTachyFastCmd, 333, "RightVentricleTachyFast", hrRVTachy, RVTachy(220));
KX_RHYTHM_CMD(TRightVentricleTachyVeryFastCmd, 334, "RightVentricleTachyVeryFast", hrRVTachy, RVTachy(250));

KX_RHYTHM_CMD(TPolymorphousVentricularTachyCmd, 340, "PolymorphousVentricularTachy", hrPolymorphousVT,
              PolymorphousVT());

class TTorsadeDePointesCoarseCmd final : public TRhythmCmd<TTorsadeDePointesCoarseCmd> {
public:
    using TRhythmCmd::TRhythmCmd;
    // Also reachable under the alias "TorsadeDePointes"; the fine variant has no alias.
    KX_CMD_NAMES(341, "TorsadeDePointesCoarse")
    KX_CMD_ALIAS("TorsadeDePointes")
    static constexpr THeartRhythmType RhythmType = hrTorsadeDePointes;
    static void Run(IHeartRhythm& R) { R.TorsadeDePointes(tdpCoarse); }
    // Narrows the inherited test: the rhythm must be displayed and its variant must be coarse.
    // GetTorsadesDePointesType holds one value, so at most one of 341 and 342 is active at a time.
    static bool Active(IHeartRhythm& R) {
        return TRhythmCmd::Active(R) && R.GetTorsadesDePointesType() == tdpCoarse;
    }
};

class TTorsadeDePointesFineCmd final : public TRhythmCmd<TTorsadeDePointesFineCmd> {
public:
    using TRhythmCmd::TRhythmCmd;
    KX_CMD_NAMES(342, "TorsadeDePointesFine")
    static constexpr THeartRhythmType RhythmType = hrTorsadeDePointes;
    static void Run(IHeartRhythm& R) { R.TorsadeDePointes(tdpFine); }
    static bool Active(IHeartRhythm& R) {
        return TRhythmCmd::Active(R) && R.GetTorsadesDePointesType() == tdpFine;
    }
};

KX_RHYTHM_CMD(TVentricularFlutterCmd, 343, "VentricularFlutter", hrVentricularFlutter, VentricularFlutter());

class TVentricularFibrillationCoarseCmd final : public TRhythmCmd<TVentricularFibrillationCoarseCmd> {
public:
    using TRhythmCmd::TRhythmCmd;
    KX_CMD_NAMES(344, "VentricularFibrillationCoarse")
    static constexpr THeartRhythmType RhythmType = hrVentricularFibrillation;
    static void Run(IHeartRhythm& R) { R.VentricularFibrillation(vfCoarse); }
    // Narrowed the same way as the torsade pair, using GetVentricularFibrillationType, so 344 and
    // 345 never report active together.
    static bool Active(IHeartRhythm& R) {
        return TRhythmCmd::Active(R) && R.GetVentricularFibrillationType() == vfCoarse;
    }
};

class TVentricularFibrillationFineCmd final : public TRhythmCmd<TVentricularFibrillationFineCmd> {
public:
    using TRhythmCmd::TRhythmCmd;
    KX_CMD_NAMES(345, "VentricularFibrillationFine")
    static constexpr THeartRhythmType RhythmType = hrVentricularFibrillation;
    static void Run(IHeartRhythm& R) { R.VentricularFibrillation(vfFine); }
    static bool Active(IHeartRhythm& R) {
        return TRhythmCmd::Active(R) && R.GetVentricularFibrillationType() == vfFine;
    }
};

// Defined in RhythmCmds.cpp, which registers each of the thirty classes above once.
void AddRhythmCommands(std::vector<const TKordavexCmdClass*>& AList);
