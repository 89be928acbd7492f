// The whole model in sinus rhythm, one heart loop cycle per iteration: element network,
// automatic centres, element events starting the patterns, ECG settings and container, display
// storage. items_per_second / 1000 = simulated seconds per wall second. The container's step
// alone, with a beat's patterns running, for comparison.
#include "core/Factory.h"
#include "core/Random.h"
#include "ecg/ECGContainer.h"
#include "ecg/ECGFactory.h"
#include "ecg/RecordFile.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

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

std::string BenchRecordingFile() {
    return (std::filesystem::temp_directory_path() / ("kx_bench_" + std::to_string(getpid()) + ".rec"))
        .string();
}

// The whole model cycle as above, with the ECG recorder writing every record to a file: the
// difference is the recorder's share of a cycle on the loop side.
void BM_WholeModelSinusRhythmCycleRecording(benchmark::State& S) {
    TModel M(true);
    for (int I = 0; I < 10000; ++I)
        M.Model->HeartLoop();
    auto Recorder = TKordavexFactory::GetInterface<IRecordFile>();
    const std::string File = BenchRecordingFile();
    Recorder->StartFile(File);
    for (auto _ : S)
        M.Model->HeartLoop();
    Recorder->Stop();
    S.counters["lost"] = double(Recorder->GetStatistics().Lost);
    std::filesystem::remove(File);
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_WholeModelSinusRhythmCycleRecording);

// The hand-over alone: one record into the recorder (0: not recording, 1: recording with its
// writer thread draining the ring into a file). Iterations come far faster than one per
// millisecond, so the ring may fill; "lost" says how often the loop found it full.
void BM_RecorderPutECG(benchmark::State& S) {
    TRecordFile Recorder;
    const std::string File = BenchRecordingFile();
    if (S.range(0)) Recorder.StartFile(File);
    TECGNewValues R;
    for (auto _ : S) {
        ++R.SimulationTime;
        Recorder.PutECG(R);
    }
    Recorder.Stop();
    S.counters["lost"] = double(Recorder.GetStatistics().Lost);
    std::filesystem::remove(File);
    S.SetItemsProcessed(S.iterations());
}
BENCHMARK(BM_RecorderPutECG)->Arg(0)->Arg(1);

} // namespace
