// The adapter box in the running heart loop, in real time: the real loop thread, the ECG
// container's SendECG once per cycle, the box device with its send and receive threads, the
// virtual box and its implant behind the USB layer; this thread plays the main thread.
// One run without the box, one with it (a minute of wave packets after the calibration), one
// that unplugs and replugs the box; each reports the loop's lag as the engine records it.
// KX_BENCH_SECONDS shortens the measured minute.
#include "app/Arguments.h"
#include "app/BoxSetup.h"
#include "app/MainRoutine.h"
#include "core/MainThread.h"
#include "heartmodel/HeartModel.h"
#include "heartmodel/SimulatorState.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/EMI.h"
#include "interfaces/VirtualAdapterBox.h"
#include "usb/KordavexDevice.h"
#include "usb/ImplantOptions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

using namespace std::chrono_literals;

int MeasuredSeconds() {
    const char* S = std::getenv("KX_BENCH_SECONDS");
    return S && std::atoi(S) > 0 ? std::atoi(S) : 60;
}

class TEngine {
public:
    explicit TEngine(bool ABox) {
        Dispatcher->AdoptCurrentThread();
        SetMainThreadDispatcher(Dispatcher);
        TKordavexFactory::Clear();
        RegisterSimulationComponents(ABox);
        TKordavexFactory::CreateInterfaces();
        TKordavexFactory::InitializeInterfaceLinks();
        TKordavexFactory::Initialize();
        Model = std::dynamic_pointer_cast<THeartModel>(TKordavexFactory::GetInterface<IHeartModel>());
        State = std::dynamic_pointer_cast<TSimState>(TKordavexFactory::GetInterface<ISimState>());
        if (ABox) {
            TArguments O;
            O.Headless = true;
            O.Box = bcVirtual;
            O.Speed = rsReal;
            O.Implant = ParseImplantSettings("vvi,rate=70");
            SetUpBox(O);
            Device =
                std::dynamic_pointer_cast<TKordavexDevice>(TKordavexFactory::GetInterface<IKordavexDevice>());
            Box = std::dynamic_pointer_cast<IUSBBackendSetting>(
                      TKordavexFactory::GetInterface<ICypressDeviceWrapper>())
                      ->GetVirtualBox();
        }
        // As the program runs it: the real-time scheduler where it is allowed, nice -5 otherwise.
        Model->SetLoopPriority(lpRealtime);
        Model->Reset();
        Model->StartSimulation();
    }
    ~TEngine() {
        Model->StopSimulation();
        Model->WaitForLoopEnd();
        Dispatcher->ProcessPending();
        Device.reset();
        Box.reset();
        Model.reset();
        State.reset();
        TKordavexFactory::Finalize();
        TKordavexFactory::FreeInterfaces();
        TKordavexFactory::Clear();
        SetMainThreadDispatcher(nullptr);
    }
    bool RunUntil(const std::function<bool()>& APredicate) { return Dispatcher->RunUntil(APredicate, 30s); }
    bool BoxReady() { return Device->GetDeviceOpened() && Device->GetDHFInfo().ConnectState == 1; }
    // Open, identified and through its calibration: the signal now goes out every cycle.
    bool WaitForCalibratedBox() {
        return RunUntil([&] { return BoxReady(); }) &&
               RunUntil([&] { return !Device->GetDHFInfo().InCalibration; });
    }
    void ReportLag(benchmark::State& AState) const {
        const TLagSummary L = State->GetLagSummary();
        AState.counters["lag_p50_us"] = double(L.P50);
        AState.counters["lag_p99_us"] = double(L.P99);
        AState.counters["lag_p999_us"] = double(L.P999);
        AState.counters["lag_max_us"] = double(L.Max);
        AState.counters["cycles_over_10ms"] = double(L.MeanCycles);
        AState.counters["sim_ms"] = double(State->GetSimulationTime());
        AState.SetLabel(Model->ObtainedLoopPriority());
    }

    std::shared_ptr<TEventLoopDispatcher> Dispatcher = std::make_shared<TEventLoopDispatcher>();
    std::shared_ptr<THeartModel> Model;
    std::shared_ptr<TSimState> State;
    std::shared_ptr<TKordavexDevice> Device;
    std::shared_ptr<IVirtualAdapterBox> Box;
};

// The box's run lasts as long: its warm-up (open, calibration) plus the measured minute.
std::atomic<TKordavexTime> GBoxRunLength{0};

void BM_HeartLoopWithBox(benchmark::State& AState) {
    for (auto _ : AState) {
        TEngine E(true);
        if (!E.WaitForCalibratedBox()) {
            AState.SkipWithError("the box did not open and calibrate");
            return;
        }
        // A small mains interference on the atrial tip keeps every cycle's signal non-zero, so a
        // wave packet goes out every millisecond (a silent signal goes out every 101st).
        E.Model->Synchronize([] {
            if (auto I = TKordavexFactory::GetInterface<IEMIATip>(false)) I->SetValue(emi50HzSmall);
        });
        std::vector<int64_t> Delays;
        Delays.reserve(size_t(MeasuredSeconds()) * 1100);
        std::atomic<bool> Measuring{true};
        E.Device->SetAckDelaySink([&](int64_t D) {
            if (Measuring.load(std::memory_order_relaxed)) Delays.push_back(D);
        });
        const TVirtualBoxCounters C0 = E.Box->GetCounters();
        const int64_t Dropped0 = E.Device->DroppedPackets();
        const TKordavexTime T0 = E.State->GetSimulationTime();
        const TKordavexTime T1 = T0 + TKordavexTime(MeasuredSeconds()) * 1000;
        int64_t MaxOut = 0;
        while (E.State->GetSimulationTime() < T1) {
            E.Dispatcher->RunFor(1ms);
            MaxOut = std::max(MaxOut, E.Device->UnacknowledgedPackets());
        }
        Measuring = false;
        E.Device->SetAckDelaySink({});
        const TVirtualBoxCounters C1 = E.Box->GetCounters();
        const double Seconds = double(E.State->GetSimulationTime() - T0) / 1000.0;
        std::sort(Delays.begin(), Delays.end());
        auto Pct = [&](double P) {
            return Delays.empty() ? 0.0 : double(Delays[size_t(P * double(Delays.size() - 1))]);
        };
        AState.counters["waves_per_s"] = double(C1.Waves - C0.Waves) / Seconds;
        AState.counters["acks"] = double(Delays.size());
        AState.counters["dropped_send"] = double(E.Device->DroppedPackets() - Dropped0);
        AState.counters["dropped_box"] = double(C1.Dropped - C0.Dropped);
        AState.counters["unacked_max"] = double(MaxOut); // sampled every millisecond
        AState.counters["ack_p50_us"] = Pct(0.5);
        AState.counters["ack_p99_us"] = Pct(0.99);
        AState.counters["ack_max_us"] = Delays.empty() ? 0.0 : double(Delays.back());
        E.ReportLag(AState);
        GBoxRunLength = E.State->GetSimulationTime();
    }
}

void BM_HeartLoopWithoutBox(benchmark::State& AState) {
    for (auto _ : AState) {
        TEngine E(false);
        const TKordavexTime Length = GBoxRunLength.load() > 0 ? GBoxRunLength.load() : 72000;
        while (E.State->GetSimulationTime() < Length)
            E.RunUntil([&] { return E.State->GetSimulationTime() >= Length; });
        E.ReportLag(AState);
    }
}

void BM_HeartLoopBoxUnplugReplug(benchmark::State& AState) {
    constexpr int KRounds = 5;
    for (auto _ : AState) {
        TEngine E(true);
        if (!E.WaitForCalibratedBox()) {
            AState.SkipWithError("the box did not open and calibrate");
            return;
        }
        int Reopened = 0;
        for (int R = 0; R < KRounds; ++R) {
            E.Box->Unplug();
            if (!E.RunUntil([&] { return E.Device->GetDeviceState() == dsClosed; })) break;
            E.Dispatcher->RunFor(300ms);
            E.Box->Replug();
            if (!E.RunUntil([&] { return E.BoxReady(); })) break;
            ++Reopened;
            E.Dispatcher->RunFor(1s);
        }
        AState.counters["reopened"] = Reopened;
        E.ReportLag(AState);
    }
}

} // namespace

// The box first: the run without it then lasts as long.
BENCHMARK(BM_HeartLoopWithBox)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeartLoopWithoutBox)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_HeartLoopBoxUnplugReplug)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
