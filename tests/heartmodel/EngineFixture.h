#pragma once
// Drives the heart engine cycle by cycle on the test thread with a clock the test controls.
#include "core/Factory.h"
#include "core/Subject.h"
#include "heartmodel/ElementList.h"
#include "heartmodel/Registration.h"
#include "interfaces/Auto.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <vector>

// The simulation clock under test control: the real clock paces cycles against wall time.
class TTestSimState final : public TKordavexObject, public virtual ISimState {
public:
    TCombinedSubjectPtr GetOnSimulatorStateChanged() const override { return FSubject; }
    TKordavexTime GetSimulationTime() const override { return FTime.load(std::memory_order_relaxed); }
    int GetSlowMotionFactor() const override { return 1; }
    TSimStates GetState() const override { return ssReal; }
    double GetTotalMaxTimeLag() const override { return 0; }
    double GetTotalMeanTimeLag() const override { return 0; }
    void IncSimulationTime() override { FTime.fetch_add(1, std::memory_order_relaxed); }
    void ReStart() override {}
    void SetDoSingleStep(bool) override {}
    void SetState(TSimStates) override {}
    void SlowDown() override {}
    void SpeedUp() override {}
    void StartSimulation() override {}
    void WriteTimeLagInfo() override {}
    void SetTime(TKordavexTime AValue) { FTime.store(AValue, std::memory_order_relaxed); }

private:
    std::atomic<TKordavexTime> FTime{0};
    TCombinedSubjectPtr FSubject = MakeCombinedSubject();
};

// The AV block type as the block manager would report it, for the AV block handler.
class TTestHeartBlock final : public TKordavexObject, public virtual IHeartBlock {
public:
    TAvBlockType GetAVBlock() const override { return FAVBlock; }
    TAvBlockType FAVBlock = avbOff;
};

class TEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Excitations.clear();
        TKordavexFactory::Clear();
        TKordavexFactory::AddInterface<TTestSimState, ISimState>();
        RegisterHeartModelComponents();
        RegisterExtra();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Clock = std::dynamic_pointer_cast<TTestSimState>(TKordavexFactory::GetInterface<ISimState>());
        EL = TKordavexFactory::GetInterface<IElementList>();
        List = dynamic_cast<TElementList*>(EL.get());
        AutoList = TKordavexFactory::GetInterface<IAutoList>(false);
        ScenarioReset();
    }

    void TearDown() override {
        EL.reset();
        AutoList.reset();
        Clock.reset();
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

    // The engine's part of the scenario reset, and what the block manager's reset adds.
    void ScenarioReset() {
        if (auto S = TKordavexFactory::GetInterface<IElementListSettings>(false))
            std::dynamic_pointer_cast<IReset>(S)->Reset();
        std::dynamic_pointer_cast<IReset>(EL)->Reset();
        if (AutoList) std::dynamic_pointer_cast<IReset>(AutoList)->Reset();
        List->SetRetrogradeConductionIntern(false);
    }

    TKordavexTime Now() const { return Clock->GetSimulationTime(); }
    TElement& E(int N) const { return *List->Element(N); }

    // One heart loop cycle of the engine: clock, network, centres.
    void Step() {
        Clock->IncSimulationTime();
        EL->QueryAction();
        if (AutoList) AutoList->QueryAction();
        Record();
    }
    void RunUntil(TKordavexTime AT) {
        while (Now() < AT) Step();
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
        for (size_t I = 1; I < ATimes.size(); ++I) R.push_back(ATimes[I] - ATimes[I - 1]);
        return R;
    }

    std::shared_ptr<TTestSimState> Clock;
    std::shared_ptr<IElementList> EL;
    std::shared_ptr<IAutoList> AutoList;
    TElementList* List = nullptr;
};
