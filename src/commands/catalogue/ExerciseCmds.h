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

// A sinus rate X of exercise: Get<X>/Set<X> within the sinus centre's limits.
#define KX_EXERCISE_RATE_CMD(CLASS, IDX, NAME, X)                                                            \
    class CLASS final : public TComponentIntCmd<CLASS, IExercise> {                                          \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IExercise& C) { return C.Get##X(); }                                             \
        static void Write(IExercise& C, int32_t AValue) { C.Set##X(AValue); }                                \
        static int32_t Min(IExercise&) {                                                                     \
            auto L = ModelPart<IAutoList>();                                                                 \
            return L ? L->GetSinusRateMin() : 0;                                                             \
        }                                                                                                    \
        static int32_t Max(IExercise&) {                                                                     \
            auto L = ModelPart<IAutoList>();                                                                 \
            return L ? L->GetSinusRateMax() : 0;                                                             \
        }                                                                                                    \
    }

// A PR interval X of exercise: Get<X>/Set<X> within the element network's PR limits.
#define KX_EXERCISE_PR_CMD(CLASS, IDX, NAME, X)                                                              \
    class CLASS final : public TComponentIntCmd<CLASS, IExercise> {                                          \
    public:                                                                                                  \
        using TComponentIntCmd::TComponentIntCmd;                                                            \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
        static int32_t Read(IExercise& C) { return C.Get##X(); }                                             \
        static void Write(IExercise& C, int32_t AValue) { C.Set##X(AValue); }                                \
        static int32_t Min(IExercise&) {                                                                     \
            auto L = ModelPart<IElementList>();                                                              \
            return L ? L->GetPRIntervalMin() : 0;                                                            \
        }                                                                                                    \
        static int32_t Max(IExercise&) {                                                                     \
            auto L = ModelPart<IElementList>();                                                              \
            return L ? L->GetPRIntervalMax() : 0;                                                            \
        }                                                                                                    \
    }

KX_EXERCISE_RATE_CMD(TExSinusRateRestCmd, 242, "ExSinusRateRest", ExSinusRateRest);
KX_EXERCISE_RATE_CMD(TExSinusRateMaxCmd, 243, "ExSinusRateMax", ExSinusRateMax);
KX_EXERCISE_PR_CMD(TExPRIntervalRestCmd, 244, "ExPRIntervalRest", ExPRIntervalRest);
KX_EXERCISE_PR_CMD(TExPRIntervalMinCmd, 245, "ExPRIntervalMin", ExPRIntervalMin);

#undef KX_EXERCISE_RATE_CMD
#undef KX_EXERCISE_PR_CMD

void AddExerciseCommands(std::vector<const TKordavexCmdClass*>& AList);
