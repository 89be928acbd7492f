#pragma once
// ATP chances (250) and induction chances (871): arrays of percentages, one state-file key per
// element. A written array of another length than the component's is ignored; the component
// ignores one whose elements do not sum to 100.
#include "ModelCmds.h"
#include "interfaces/Chances.h"

template <class TSelf, class I, size_t ACount> class TChancesCmd : public TKordavexCmdOf<TSelf, TArrayCmd> {
public:
    using TKordavexCmdOf<TSelf, TArrayCmd>::TKordavexCmdOf;
    void GetMin(TIntArray& AValue) override { AValue.assign(ACount, 0); }
    void GetMax(TIntArray& AValue) override { AValue.assign(ACount, 100); }

protected:
    void DoGetArrayValue(TIntArray& AValue) override {
        AValue.assign(ACount, 0);
        if (auto C = ModelPart<I>()) TSelf::Read(*C, AValue);
    }
    void DoSetArrayValue(const TIntArray& AValue) override {
        if (AValue.size() != ACount) return;
        if (auto C = ModelPart<I>()) TSelf::Write(*C, AValue);
    }
};

// Termination, acceleration by 50 ms, acceleration by 70 ms, degeneration, no response.
class TATPChancesCmd final : public TChancesCmd<TATPChancesCmd, IATPChances, 5> {
public:
    using TChancesCmd::TChancesCmd;
    KX_CMD_NAMES(250, "ATPChances")
    KX_CMD_ALIAS("Chances")
    static void Read(const IATPChances& C, TIntArray& AValue) {
        AValue = {C.GetChanceOfTermination(), C.GetChanceOfAcceleration50msec(),
                  C.GetChanceOfAcceleration70msec(), C.GetChanceOfDegeneration(), C.GetChanceOfNoResponse()};
    }
    static void Write(IATPChances& C, const TIntArray& A) { C.SetChances(A[0], A[1], A[2], A[3], A[4]); }
};

// Slow tachycardia, polymorphic tachycardia, fibrillation, no response.
class TInductionChancesCmd final : public TChancesCmd<TInductionChancesCmd, IInductionChances, 4> {
public:
    using TChancesCmd::TChancesCmd;
    KX_CMD_NAMES(871, "InductionChances")
    static void Read(const IInductionChances& C, TIntArray& AValue) {
        AValue = {C.GetChanceOfSlowTachycardia(), C.GetChanceOfPolymorphicTachycardia(),
                  C.GetChanceOfFibriallation(), C.GetChanceOfNoResponse()};
    }
    static void Write(IInductionChances& C, const TIntArray& A) { C.SetChances(A[0], A[1], A[2], A[3]); }
};

void AddChanceCommands(std::vector<const TKordavexCmdClass*>& AList);
