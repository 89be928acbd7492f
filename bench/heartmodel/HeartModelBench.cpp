// Cycles per second of the heart loop with no model components, in batch mode (ssFast without
// pauses): the cycle body called directly, and the loop thread running on its own.
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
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

// The loop thread in single-step mode with no step asked for: the process's CPU time per wall
// second while it waits (counter cpu_per_wall; 1.0 is a whole core).
void BM_SingleStepIdle(benchmark::State& S) {
    TModel M;
    M.Model->ResumeSimulation(false);
    M.Model->Synchronize([&] { M.State->SetState(ssStep); });
    auto Cpu = [] {
        timespec T{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
        return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
    };
    double CpuTotal = 0, WallTotal = 0;
    for (auto _ : S) {
        const double C0 = Cpu();
        const auto W0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        CpuTotal += Cpu() - C0;
        WallTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - W0).count();
    }
    M.Model->StopSimulation();
    M.Model->WaitForLoopEnd();
    S.counters["cpu_per_wall"] = CpuTotal / WallTotal;
}
BENCHMARK(BM_SingleStepIdle)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
