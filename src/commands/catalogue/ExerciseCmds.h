#pragma once
// Exercise (240-245): the switch, the workload and the rest and exercise values of sinus rate
// and PR interval. State-file section [Exercise].
#include "ModelCmds.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/Exercise.h"

#include <vector>

// On: exercise starts; off: it fades out. Reads on only while exercise runs at the workload
// (not while fading out).
class TExerciseCmd final : public TComponentBoolCmd<TExerciseCmd, IExercise> {
public:
    using TComponentBoolCmd::TComponentBoolCmd;
    KX_CMD_NAMES(240, "Exercise")
    static bool Read(IExercise& C) { return C.GetExerciseState() == esActive; }
    static void Write(IExercise& C, bool AValue) {
        if (AValue)
            C.Start();
        else
            C.FadeOut();
    }
};

class TWorkLoadCmd final : public TComponentIntCmd<TWorkLoadCmd, IExercise> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    KX_CMD_NAMES(241, "WorkLoad")
    static int32_t Read(IExercise& C) { return C.GetWorkLoad(); }
    static void Write(IExercise& C, int32_t AValue) { C.SetWorkLoad(AValue); }
    static int32_t Min(IExercise&) { return 0; }
    static int32_t Max(IExercise&) { return 100; }
};

// How much the R waves vary with respiration (percent).
class TRWaveVariabilityCmd final : public TComponentIntCmd<TRWaveVariabilityCmd, IExercise> {
public:
    using TComponentIntCmd::TComponentIntCmd;
    KX_CMD_NAMES(257, "RWaveVariability")
    static int32_t Read(IExercise& C) { return C.GetRWaveVariability(); }
    static void Write(IExercise& C, int32_t AValue) { C.SetRWaveVariability(AValue); }
    static int32_t Min(IExercise&) { return 0; }
    static int32_t Max(IExercise&) { return 40; }
};

// A value X of exercise: Get<X>/Set<X> within the limits Get<LIMIT>Min..Max of model part L
// (sinus rates: the automatic centres'; PR intervals: the element network's).
#define KX_EXERCISE_CMD(CLASS, IDX, NAME, X, L, LIMIT)                                                       \
    class CLASS final : public TComponentIntCmd<CLASS, IExercise> {                                          \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IExercise& C) { return C.Get##X(); }                                             \
        static void Write(IExercise& C, int32_t AValue) { C.Set##X(AValue); }                                \
        static int32_t Min(IExercise&) {                                                                     \
            auto P = ModelPart<L>();                                                                         \
            return P ? P->Get##LIMIT##Min() : 0;                                                             \
        }                                                                                                    \
        static int32_t Max(IExercise&) {                                                                     \
            auto P = ModelPart<L>();                                                                         \
            return P ? P->Get##LIMIT##Max() : 0;                                                             \
        }                                                                                                    \
    }

KX_EXERCISE_CMD(TExSinusRateRestCmd, 242, "ExSinusRateRest", ExSinusRateRest, IAutoList, SinusRate);
KX_EXERCISE_CMD(TExSinusRateMaxCmd, 243, "ExSinusRateMax", ExSinusRateMax, IAutoList, SinusRate);
KX_EXERCISE_CMD(TExPRIntervalRestCmd, 244, "ExPRIntervalRest", ExPRIntervalRest, IElementList, PRInterval);
KX_EXERCISE_CMD(TExPRIntervalMinCmd, 245, "ExPRIntervalMin", ExPRIntervalMin, IElementList, PRInterval);

#undef KX_EXERCISE_CMD

void AddExerciseCommands(std::vector<const TKordavexCmdClass*>& AList);
