// The ECG chart's cost per repaint at full-HD with seven leads, and the heart loop's lag while
// a chart draws next to it. Run with QT_QPA_PLATFORM=offscreen where there is no display.
#include "core/Factory.h"
#include "ecg/ECGStorage.h"
#include "ecg/Registration.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/Registration.h"
#include "heartmodel/SimulatorState.h"
#include "ui/ShiftingECG.h"
#include "ui/SpinningECG.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Times ECG chart repaints and the heart loop's lag. App creates one QGuiApplication on first use
// and never deletes it, and keeps argc and argv static because Qt needs them valid while the
// application lives. Synthetic produces one millisecond of signal on all channels. The repaint
// benchmarks fill a TECGStorage first and then time DrawStep or RefreshReview on a 1920x1080
// chart. The lag benchmark builds the factory components afresh for each iteration, runs the model
// in real time with a writer thread feeding the storage, and reports the engine's lag summary as
// counters.
QGuiApplication& App() {
    static int Argc = 1;
    static char Name[] = "kx_bench_ui";
    static char* Argv[] = {Name, nullptr};
    static auto* A = new QGuiApplication(Argc, Argv);
    return *A;
}

// A beating synthetic signal on every channel (P, QRS and T as Gaussians, 75 bpm).
TECGNewValues Synthetic(TKordavexTime T) {
    TECGNewValues R;
    R.SimulationTime = T;
    // The cycle repeats every 800 ms, i.e. 75 per minute; T = 1250 gives Ms = 450, on the rising
    // side of the T wave at 500.
    const double Ms = double(T % 800);
    auto G = [&](double C, double W, double A) { return A * std::exp(-((Ms - C) * (Ms - C)) / (2 * W * W)); };
    // Centres in ms: P at 100, a narrow R at 250, a small S dip at 265 and a broad T at 500.
    const double Surface = G(100, 20, 0.00015) + G(250, 8, 0.0012) - G(265, 6, 0.0003) + G(500, 40, 0.0003);
    for (int C = 0; C < KHWChannelCount; ++C)
        R.WaveData[size_t(C)] = float(Surface * (1 + 0.2 * C));
    // One pace marker per cycle, 10 ms before the R peak.
    if (T % 800 == 240) R.Pace.PaceOriginTypes[1] = psHardware;
    return R;
}

constexpr TECGLeads KSevenLeads{elI, elII, elIII, elA, elRV, elLV, elShk};

template <class TChart> void RepaintEvery50ms(benchmark::State& State) {
    App();
    auto Storage = std::make_shared<TECGStorage>();
    TChart Chart(Storage);
    Chart.SetPixelsPerInch(96);
    // range(0) is the zoom index, 1 or 3.
    Chart.SetZoomIdx(int(State.range(0)));
    bool Init = false;
    Chart.SetDeviceType(dtBiventricular, KSevenLeads, Init);
    Chart.InitECG(true, 1920, 1080);
    TKordavexTime T = 1;
    // 20000 ms of history fills the 1920-pixel width before the first draw.
    for (; T <= 20000; ++T)
        Storage->PutECG(Synthetic(T)); // a full screen of history
    Chart.DrawStep();
    for (auto _ : State) {
        // Storing the next 50 ms is excluded from timing, so each iteration measures one DrawStep
        // after 50 new samples.
        State.PauseTiming();
        for (TKordavexTime E = T + 50; T < E; ++T)
            Storage->PutECG(Synthetic(T));
        State.ResumeTiming();
        Chart.DrawStep();
    }
    State.counters["traces"] = Chart.GetCurrentNumberOfTraces();
    State.counters["width"] = Chart.GetClientWidth();
    State.counters["height"] = Chart.GetClientHeight();
}

void BM_ScrollingRepaint(benchmark::State& S) {
    RepaintEvery50ms<TShiftingECG>(S);
}
void BM_SweepingRepaint(benchmark::State& S) {
    RepaintEvery50ms<TSpinningECG>(S);
}
BENCHMARK(BM_ScrollingRepaint)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepingRepaint)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// A whole screen from storage, as freeze and review paint it.
void BM_ReviewRepaint(benchmark::State& State) {
    App();
    auto Storage = std::make_shared<TECGStorage>();
    TShiftingECG Chart(Storage);
    Chart.SetPixelsPerInch(96);
    bool Init = false;
    Chart.SetDeviceType(dtBiventricular, KSevenLeads, Init);
    Chart.InitECG(true, 1920, 1080);
    // 60000 ms gives review a full screen of stored history to paint.
    for (TKordavexTime T = 1; T <= 60000; ++T)
        Storage->PutECG(Synthetic(T));
    Chart.DrawStep();
    // With the chart frozen, every RefreshReview repaints the same stored data.
    Chart.SetFreeze(true);
    for (auto _ : State)
        Chart.RefreshReview();
}
BENCHMARK(BM_ReviewRepaint)->Unit(benchmark::kMillisecond);

// The heart loop in real time for range(0) ms, a writer storing each new millisecond as the ECG
// container does, with (range(1) = 1) or without a 1920x1080 seven-lead chart drawing on its
// thread. Reports the loop's lag percentiles (µs) and the chart's repaints.
void BM_HeartLoopLagWithChart(benchmark::State& State) {
    App();
    for (auto _ : State) {
        // The factory is cleared, registered, created, linked and initialised in this order, and
        // torn down in reverse order at the end of the iteration.
        TKordavexFactory::Clear();
        RegisterHeartModelComponents();
        RegisterECGComponents();
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        auto Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        auto Sim = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        auto Storage = TKordavexFactory::GetInterface<IECGStorage>();
        // range(0) is the simulated run length in ms; the model halts there.
        const TKordavexTime Duration = State.range(0);
        int64_t Steps = 0;
        {
            std::unique_ptr<TShiftingECG> Chart;
            if (State.range(1)) {
                Chart = std::make_unique<TShiftingECG>();
                Chart->SetPixelsPerInch(96);
                bool Init = false;
                Chart->SetDeviceType(dtBiventricular, KSevenLeads, Init);
                Chart->StartThread(); // before the loop thread asks for its priority
                Chart->InitECG(true, 1920, 1080);
            }
            Model->SetLoopPriority(lpRealtime);
            Model->SetHaltTime(Duration);
            Model->StartSimulation();
            std::atomic<bool> Stop{false};
            // Every 500 µs the writer catches storage up to the simulation time; Next starts at 1,
            // so each millisecond is stored once and in order.
            std::thread Writer([&] {
                TKordavexTime Next = 1;
                while (!Stop.load(std::memory_order_relaxed)) {
                    for (const TKordavexTime Now = Sim->GetSimulationTime(); Next <= Now; ++Next)
                        Storage->PutECG(Synthetic(Next));
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            });
            // The simulation halts by itself at Duration; this thread only polls for that every 20
            // ms.
            while (!Model->Halted())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The writer stops before the simulation does, so it never reads time from a stopped
            // model.
            Stop = true;
            Writer.join();
            Model->StopSimulation();
            Model->WaitForLoopEnd();
            // The chart's step count is read before Stop, and the chart is destroyed at the end of
            // this block, before the lag summary and the factory teardown.
            if (Chart) {
                Steps = Chart->DrawStepCount();
                Chart->Stop();
            }
        }
        const TLagSummary L = Sim->GetLagSummary();
        State.counters["lag_p50_us"] = double(L.P50);
        State.counters["lag_p99_us"] = double(L.P99);
        State.counters["lag_p999_us"] = double(L.P999);
        State.counters["lag_max_us"] = double(L.Max);
        State.counters["chart_steps"] = double(Steps);
        // 1 only when the obtained priority's name starts with SCHED_FIFO.
        State.counters["priority"] = Model->ObtainedLoopPriority().starts_with("SCHED_FIFO") ? 1 : 0;
        Model.reset();
        Sim.reset();
        Storage.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
    }
}
// Two 10-second runs, without and with the chart, each once in wall-clock time.
BENCHMARK(BM_HeartLoopLagWithChart)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
