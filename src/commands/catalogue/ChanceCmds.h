#pragma once
// ATP chances (250) and induction chances (871): arrays of percentages, one state-file key per
// element. A written array of another length than the component's is ignored.
#include "ModelCmds.h"
#include "interfaces/Chances.h"

#include <vector>

template <class TSelf, class I, size_t ACount> class TChancesCmd : public TKordavexCmdOf<TSelf, TArrayCmd> {
public:
    using TKordavexCmdOf<TSelf, TArrayCmd>::TKordavexCmdOf;
    void GetMin(TIntArray& AValue) override { AValue.assign(ACount, 0); }
    void GetMax(TIntArray& AValue) override { AValue.assign(ACount, 100); }

protected:
    void DoGetArrayValue(TIntArray& AValue) override {
        AValue.assign(ACount, 0);
        if (auto C = ModelPart<I>()) {
            std::vector<int> V = C->GetChances();
            for (size_t K = 0; K < ACount && K < V.size(); ++K)
                AValue[K] = V[K];
        }
    }
    void DoSetArrayValue(const TIntArray& AValue) override {
        if (AValue.size() != ACount) return;
        if (auto C = ModelPart<I>()) C->SetChances(std::vector<int>(AValue.begin(), AValue.end()));
    }
};

// Termination, acceleration by 50 ms, acceleration by 70 ms, degeneration, no response.
class TATPChancesCmd final : public TChancesCmd<TATPChancesCmd, IATPChanceSettings, 5> {
public:
    using TChancesCmd::TChancesCmd;
    KX_CMD_NAMES(250, "ATPChances")
    KX_CMD_ALIAS("Chances")
};

// Slow tachycardia, polymorphic tachycardia, fibrillation, no response.
class TInductionChancesCmd final : public TChancesCmd<TInductionChancesCmd, IInductionChances, 4> {
public:
    using TChancesCmd::TChancesCmd;
    KX_CMD_NAMES(871, "InductionChances")
};

void AddChanceCommands(std::vector<const TKordavexCmdClass*>& AList);
