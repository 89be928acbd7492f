// The heart engine: one element network cycle during sinus-like excitation, and the whole
// engine in sinus rhythm through the heart model's cycle in batch mode.
#include "heartmodel/ElementList.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/Auto.h"

#include <benchmark/benchmark.h>

namespace {

struct TEngine {
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    std::shared_ptr<IElementList> EL;
    TElementList* List = nullptr;
    TEngine() {
        TKordavexFactory::Clear();
        RegisterHeartModelComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        EL = TKordavexFactory::GetInterface<IElementList>();
        List = dynamic_cast<TElementList*>(EL.get());
        State->SetBatchMode(true);
        State->SetState(ssFast);
        Model->Reset();
        List->SetRetrogradeConductionIntern(false);
    }
    ~TEngine() {
        TKordavexFactory::Finalize();
        Model.reset();
        State.reset();
        EL.reset();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
};

// One IElementList::QueryAction of the whole network (plus the clock step), with the sinus
// element excited every 882 ms as its centre would.
void BM_ElementListQueryAction(benchmark::State& S) {
    TEngine E;
    TElement* Sinus = E.List->Element(1);
    TKordavexTime Next = 2000;
    // The network alone: the centres are silenced and the benchmark excites the sinus element.
    TKordavexFactory::GetInterface<IAutoList>()->StartTempAsystole();
    for (auto _ : S) {
        E.State->IncSimulationTime();
        E.EL->QueryAction();
        if (E.State->GetSimulationTime() >= Next) {
            Sinus->DoAuto();
            Next += 882;
        }
    }
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_ElementListQueryAction);

// One heart loop cycle of the whole engine (clock, element network, automatic centres) in
// sinus rhythm 68/min, as the loop runs it at --speed max.
void BM_EngineSinusRhythmCycle(benchmark::State& S) {
    TEngine E;
    for (int I = 0; I < 5000; ++I)
        E.Model->HeartLoop(); // past the start-up, into the rhythm
    for (auto _ : S)
        E.Model->HeartLoop();
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_EngineSinusRhythmCycle);

} // namespace
