#pragma once
// Drives the heart engine cycle by cycle on the test thread: the heart model's own cycle with
// the simulation clock in batch mode (one simulated millisecond per cycle, no pacing).
#include "ManualClock.h"
#include "RhythmStandIn.h"
#include "core/Factory.h"
#include "core/Subject.h"
#include "heartmodel/ElementList.h"
#include "heartmodel/HeartBlock.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/HeartRhythm.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

// The AV block type as the block manager would report it, for the AV block handler. It
// switches nothing: the tests call the element programs themselves.
class TTestHeartBlock final : public TKordavexObject, public virtual IHeartBlock {
public:
    bool GetAccessoryPathway() const override { return false; }
    TAvBlockType GetAVBlock() const override { return FAVBlock; }
    int GetAVBlockIntValue() const override { return FAVBlock; }
    bool GetLBBB() const override { return false; }
    TCombinedSubjectPtr GetOnBlockChanged() const override { return nullptr; }
    bool GetRBBB() const override { return false; }
    bool GetRetrogradeConduction() const override { return false; }
    void SetAccessoryPathway(bool) override {}
    void SetAVBlock(TAvBlockType AValue) override { FAVBlock = AValue; }
    void SetAVBlockIntValue(int AValue) override { FAVBlock = TAvBlockType(AValue); }
    void SetDeviceType(TDeviceTypeEnum) override {}
    void SetLBBB(bool) override {}
    void SetRBBB(bool) override {}
    void SetRetrogradeConduction(bool) override {}
    void Restore() override {}
    TAvBlockType FAVBlock = avbOff;
};

// The rhythms as the rhythm manager would report them (the display follows the rhythms).
class TTestHeartRhythm final : public TRhythmStandIn {
public:
    THeartRhythms GetDisplayRhythms() const override { return FRhythms; }
};

class TEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Excitations.clear();
        TKordavexFactory::Clear();
        RegisterHeartEngineComponents();
        RegisterExtra();
        // The real rhythm and block managers unless the test stands in for them.
        if (!TKordavexFactory::IsRegistered(IHeartBlock::IID))
            TKordavexFactory::AddInterface<THeartBlock, IHeartBlock>();
        if (!TKordavexFactory::IsRegistered(IHeartRhythm::IID))
            TKordavexFactory::AddInterface<THeartRhythm, IHeartRhythm>();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        ASSERT_TRUE(Model && State);
        State->SetLoopClock(std::make_shared<TManualClock>());
        State->SetBatchMode(true);
        State->SetState(ssFast);
        EL = TKordavexFactory::GetInterface<IElementList>();
        List = dynamic_cast<TElementList*>(EL.get());
        AutoList = TKordavexFactory::GetInterface<IAutoList>(false);
        ScenarioReset();
    }

    void TearDown() override {
        EL.reset();
        AutoList.reset();
        Model.reset();
        State.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }

    // A fresh engine within one test (for tables of cases).
    void Restart() {
        TearDown();
        SetUp();
    }

    // Test-specific registrations (before the components are created).
    virtual void RegisterExtra() {}

    // The heart model's scenario reset, and what the block manager's reset adds to it.
    void ScenarioReset() {
        Model->Reset();
        List->SetRetrogradeConductionIntern(false);
    }

    TKordavexTime Now() const { return State->GetSimulationTime(); }
    // Moves the clock alone (the model does not act).
    void AdvanceClockTo(TKordavexTime AT) {
        while (Now() < AT)
            State->IncSimulationTime();
    }
    TElement& E(int N) const { return *List->Element(N); }

    // One heart loop cycle: clock, network, centres.
    void Step() {
        Model->HeartLoop();
        Record();
    }
    void RunUntil(TKordavexTime AT) {
        while (Now() < AT)
            Step();
    }
    void RunFor(TKordavexTime ADuration) { RunUntil(Now() + ADuration); }

    // Excites the sinus element the way its centre does, between two cycles.
    bool FireSinus() {
        const bool R = E(1).DoAuto();
        Record();
        return R;
    }

    // The times at which each element became refractory.
    std::map<int, std::vector<TKordavexTime>> Excitations;
    void Record() {
        const TKordavexTime T = Now();
        for (int N = 1; N <= 42; ++N) {
            TElement* X = List->Element(N);
            if (!X || !X->GetRefractory() || X->GetBeginOfRefractoryPeriod() != T) continue;
            auto& V = Excitations[N];
            if (V.empty() || V.back() != T) V.push_back(T);
        }
    }
    // Excitations of element N at or after AFrom.
    std::vector<TKordavexTime> ExcitationsOf(int N, TKordavexTime AFrom = 0) const {
        std::vector<TKordavexTime> R;
        auto It = Excitations.find(N);
        if (It == Excitations.end()) return R;
        for (TKordavexTime T : It->second)
            if (T >= AFrom) R.push_back(T);
        return R;
    }
    TKordavexTime FirstExcitation(int N, TKordavexTime AFrom = 0) const {
        auto V = ExcitationsOf(N, AFrom);
        return V.empty() ? -1 : V.front();
    }
    static std::vector<TKordavexTime> Intervals(const std::vector<TKordavexTime>& ATimes) {
        std::vector<TKordavexTime> R;
        for (size_t I = 1; I < ATimes.size(); ++I)
            R.push_back(ATimes[I] - ATimes[I - 1]);
        return R;
    }

    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    std::shared_ptr<IElementList> EL;
    std::shared_ptr<IAutoList> AutoList;
    TElementList* List = nullptr;
};
