// The whole model in sinus rhythm, one heart loop cycle per iteration: element network,
// automatic centres, element events starting the patterns, ECG settings and container, display
// storage. items_per_second / 1000 = simulated seconds per wall second. The container's step
// alone, with a beat's patterns running, for comparison.
#include "core/Factory.h"
#include "core/Random.h"
#include "ecg/ECGContainer.h"
#include "ecg/ECGFactory.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"

#include <benchmark/benchmark.h>

namespace {

struct TModel {
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    explicit TModel(bool ANetwork) {
        TKordavexFactory::Clear();
        KordavexRandom().SetSeed(1);
        if (ANetwork) {
            RegisterHeartModelComponents();
        } else {
            TKordavexFactory::AddInterface<THeartModel, IHeartModel>();
            TKordavexFactory::AddInterface<TSimState, ISimState>();
        }
        RegisterECGComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        State->SetBatchMode(true);
        State->SetState(ssFast);
        Model->Reset();
    }
    ~TModel() {
        TKordavexFactory::Finalize();
        Model.reset();
        State.reset();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
};

void BM_WholeModelSinusRhythmCycle(benchmark::State& S) {
    TModel M(true);
    for (int I = 0; I < 10000; ++I)
        M.Model->HeartLoop(); // past the first beats
    for (auto _ : S)
        M.Model->HeartLoop();
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_WholeModelSinusRhythmCycle);

// The clock, the ECG settings and the container alone, with a P wave, a QRS and a T wave on the
// surface leads and the electrograms started every 882 ms.
void BM_ContainerCycleWithABeatsPatterns(benchmark::State& S) {
    TModel M(false);
    TKordavexTime Next = 0;
    for (auto _ : S) {
        M.Model->HeartLoop();
        if (M.State->GetSimulationTime() >= Next) {
            S.PauseTiming();
            TECGFactory::StartECG(ltECGI, 26, 0, 0, 0, 0);
            TECGFactory::StartECG(ltECGII, 73, 0, 0, 0, 0);
            TECGFactory::StartECG(ltAtrialTip, 0, 20, 0, 0, 0);
            TECGFactory::StartECG(ltECGI, 32, 180, 0, 0, 0);
            TECGFactory::StartECG(ltECGII, 76, 180, 0, 0, 0);
            TECGFactory::StartECG(ltDEFRV, 100, 180, 0, 0, 0);
            TECGFactory::StartECG(ltVentricularRightTip, 7, 185, 0, 0, 0);
            TECGFactory::StartECG(ltECGI, 48, 180, 144, 882, 0);
            TECGFactory::StartECG(ltECGII, 84, 180, 144, 882, 0);
            Next += 882;
            S.ResumeTiming();
        }
    }
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_ContainerCycleWithABeatsPatterns);

} // namespace
