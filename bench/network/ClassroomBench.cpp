// The local classroom under load: one trainer and 100 trainees against one private Firebird
// server on 127.0.0.1. Each trainee fetches every 100 ms as the slave thread does; the figure is
// the time from the trainer queueing a command to a trainee holding it (p50/p95/p99 over every
// trainee and command).
//
//   build/bench/network/kx_bench_classroom [--benchmark_filter=...]
#include "../../tests/network/FirebirdServer.h"
#include "network/CRDatabase.h"
#include "network/ClassroomSettings.h"
#include "network/CommandItems.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Iterations(1) gives one pass per argument. The trainer sends 100 commands 20 ms apart, and each
// of the Trainees threads, with its own slave connection, records how many milliseconds after
// queueing it held each command.
void BM_CommandToTrainee(benchmark::State& AState) {
    const int Trainees = int(AState.range(0));
    const int Commands = 100;
    // An empty string from Start means the server runs; otherwise the benchmark is skipped before
    // the settings source is set.
    TFirebirdServer Server("bench");
    const std::string Error = Server.Start();
    if (!Error.empty()) {
        AState.SkipWithError(Error.c_str());
        return;
    }
    // The source captures Server by reference and is cleared at the end, before Server goes out of
    // scope.
    SetClassroomSettingsSource([&] {
        TClassroomSettings S;
        S.ServerIP = "127.0.0.1";
        S.FirebirdPort = Server.Port;
        S.TrainerPasswordFile = Server.TrainerPasswordFile();
        S.SlaveName = "Bench";
        return S;
    });
    for (auto _ : AState) {
        TCRMasterDatabase Master;
        auto MasterQueue = std::make_shared<TCommandList>();
        Master.SetCommandList(MasterQueue);
        if (!Master.Connect()) {
            AState.SkipWithError(Master.GetLastErrorMessage().c_str());
            break;
        }
        Master.StartWorkerModule();
        Master.DeleteCommandTable();
        Master.OpenSession();

        std::vector<std::atomic<int64_t>> Sent(Commands); // queueing times, ns
        std::mutex Lock;
        std::vector<double> Latencies;
        std::atomic<bool> Stop{false};
        // Ready counts trainees that have finished connecting, failed ones included, so the wait
        // for it below ends even when a connection fails.
        std::atomic<int> Ready{0};
        std::vector<std::thread> Threads;
        for (int T = 0; T < Trainees; ++T)
            Threads.emplace_back([&, T] {
                TCRSlaveDatabase Slave;
                auto Queue = std::make_shared<TCommandList>();
                Slave.SetCommandList(Queue);
                Slave.SetPCName("bench-" + std::to_string(T));
                if (!Slave.Connect()) {
                    ++Ready;
                    return;
                }
                Slave.StartWorkerModule();
                Slave.RegisterSelf();
                ++Ready;
                std::vector<double> Mine;
                int Received = 0;
                // A trainee stops once it has received all Commands items; Stop is set only after
                // every trainee has been joined.
                while (!Stop && Received < Commands) {
                    Slave.GetNextCommands();
                    while (auto Item = Queue->Pop()) {
                        const int64_t Now = TClock::now().time_since_epoch().count();
                        const int Seq = std::dynamic_pointer_cast<TIntegerItem>(Item)->Value;
                        // Seq is the item's value, the index the trainer gave it, so it picks that
                        // command's queueing time; the count difference over 1e6 is milliseconds
                        // when the clock counts nanoseconds.
                        Mine.push_back(double(Now - Sent[size_t(Seq)].load()) / 1e6);
                        ++Received;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                Slave.UnregisterSelf();
                Slave.Disconnect();
                // Each trainee merges its own samples into Latencies once, under Lock, as it
                // leaves.
                std::lock_guard G(Lock);
                Latencies.insert(Latencies.end(), Mine.begin(), Mine.end());
            });
        while (Ready < Trainees)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The trainer: a command every 20 ms, its worker round every 10 ms.
        std::thread Trainer([&] {
            int Next = 0;
            auto Due = TClock::now();
            while (!Stop) {
                // Due moves on 20 ms per command, so 100 commands take about 2 s; SetNextCommands
                // runs on every 10 ms pass, whether or not a command was queued.
                if (Next < Commands && TClock::now() >= Due) {
                    // The time is stored before the item is pushed, so a trainee that pops the
                    // item reads its own command's time.
                    Sent[size_t(Next)] = TClock::now().time_since_epoch().count();
                    MasterQueue->Push(std::make_shared<TIntegerItem>(200, Next));
                    ++Next;
                    Due += std::chrono::milliseconds(20);
                }
                Master.SetNextCommands();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // Trainees are joined before Stop is set, so the trainer keeps transferring until every
        // trainee has left its loop.
        for (auto& T : Threads)
            T.join();
        Stop = true;
        Trainer.join();
        Master.CloseSession();
        Master.Disconnect();
        std::sort(Latencies.begin(), Latencies.end());
        // Nearest rank: the index is P times the count, capped at the last index; 1000 samples
        // give p99 at index 990, and no samples give 0.
        auto Pct = [&](double P) {
            return Latencies.empty() ? 0.0 : Latencies[std::min(Latencies.size() - 1, size_t(P * double(Latencies.size())))];
        };
        AState.counters["received"] = double(Latencies.size());
        AState.counters["p50_ms"] = Pct(0.50);
        AState.counters["p95_ms"] = Pct(0.95);
        AState.counters["p99_ms"] = Pct(0.99);
        AState.counters["max_ms"] = Latencies.empty() ? 0 : Latencies.back();
    }
    SetClassroomSettingsSource(nullptr);
}
BENCHMARK(BM_CommandToTrainee)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
