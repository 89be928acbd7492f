// Cycles per second of the heart loop with no model components, in batch mode (ssFast without
// pauses): the cycle body called directly, and the loop thread running on its own.
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

struct TModel {
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    TModel() {
        TKordavexFactory::Clear();
        RegisterHeartModelComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        State->SetBatchMode(true);
        State->SetState(ssFast);
        Model->SetLoopPriority(lpNormal);
    }
    ~TModel() {
        TKordavexFactory::Finalize();
        Model.reset();
        State.reset();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
};

void BM_HeartLoopCycle(benchmark::State& S) {
    TModel M;
    for (auto _ : S)
        M.Model->HeartLoop();
    S.SetItemsProcessed(S.iterations());
    S.counters["sim_ms"] = double(M.State->GetSimulationTime());
}
BENCHMARK(BM_HeartLoopCycle);

// The loop thread in batch mode: each iteration runs one million cycles up to the halt time.
void BM_LoopThreadBatch(benchmark::State& S) {
    TModel M;
    constexpr int64_t Cycles = 1'000'000;
    for (auto _ : S) {
        M.Model->SetHaltTime(M.State->GetSimulationTime() + Cycles);
        // Resuming returns to real time; batch runs switch to ssFast at the first cycle boundary.
        M.Model->ResumeSimulation(false);
        M.Model->Synchronize([&] { M.State->SetState(ssFast); });
        while (!M.Model->Halted())
            std::this_thread::yield();
    }
    S.SetItemsProcessed(S.iterations() * Cycles);
}
BENCHMARK(BM_LoopThreadBatch)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
