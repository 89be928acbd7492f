// The web classroom under load: one trainer worker and many trainee workers (the simulator's
// own TCRMasterWeb and TCRSlaveWeb, in several processes) against the real classroom service
// over TLS on 127.0.0.1: one instance on SQLite, or two instances sharing a private PostgreSQL
// cluster (trainees split between them). The trainer queues 10 commands per second and
// transfers every 10 ms; each trainee fetches every 100 ms, as the trainer's and the trainees'
// threads do. The figure is the time from the trainer queueing a command to a trainee holding
// it, on the machine's monotonic clock shared by all processes; also the service's CPU time and
// peak memory. Not a test: nothing is asserted.
//
//   kx_bench_classroom_web [--trainees N] [--processes N] [--seconds N] [--backend sqlite|postgresql]
#include "ClassroomServer.h"

#include "network/ClassroomSettings.h"
#include "network/CommandItems.h"
#include "network/web/CRWeb.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using namespace kxtest;
using TClock = std::chrono::steady_clock;

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count();
}

// Set by each trainee thread and read by the settings source, so every TCRSlaveWeb gets its own
// SlaveName although one source serves the whole process.
thread_local std::string GTraineeName;

// Web-type settings for one instance; trainees pass an empty admin key, and only the trainer gets
// one.
TClassroomSettings WebSettings(const std::string& AUrl, const std::string& ASession, const std::string& ACa,
                               const std::string& AAdminKey) {
    TClassroomSettings S;
    S.Type = crtWeb;
    S.URL = AUrl;
    S.SessionId = ASession;
    S.CAFile = ACa;
    S.AdminKey = AAdminKey;
    return S;
}

// A child process: ACount trainees, each fetching every 100 ms until the deadline; writes
// "trainee sequence time" lines to AOut.
int RunTrainees(const std::string& AUrl, const std::string& ASession, const std::string& ACa, int AFirst,
                int ACount, const std::string& AOut, int ASeconds) {
    // Each connection asks the source for its settings, which copies Base and adds the calling
    // thread's GTraineeName.
    const TClassroomSettings Base = WebSettings(AUrl, ASession, ACa, "");
    SetClassroomSettingsSource([Base] {
        TClassroomSettings S = Base;
        S.SlaveName = GTraineeName;
        return S;
    });
    std::mutex Lock;
    std::vector<std::string> Lines;
    std::atomic<int> Failed{0};
    const auto Deadline = TClock::now() + std::chrono::seconds(ASeconds);
    std::vector<std::thread> Threads;
    for (int I = 0; I < ACount; ++I)
        Threads.emplace_back([&, I] {
            GTraineeName = "Trainee " + std::to_string(AFirst + I);
            auto Queue = std::make_shared<TCommandList>();
            TCRSlaveWeb W;
            W.SetCommandList(Queue);
            // The comma operator runs StartWorkerModule only after Connect has succeeded, and
            // before RegisterSelf. Either failure counts once, and the thread records nothing.
            if (!W.Connect() || (W.StartWorkerModule(), !W.RegisterSelf())) {
                ++Failed;
                return;
            }
            std::vector<std::string> Mine;
            // All threads share one Deadline. An exception from a fetch ends that trainee's loop
            // and counts as a failure, but the trainee still unregisters.
            while (TClock::now() < Deadline) {
                try {
                    W.GetNextCommands();
                } catch (const std::exception&) {
                    ++Failed;
                    break;
                }
                // One time stamp per fetch, taken after it returns, serves every item popped in
                // that round; items of other types are dropped.
                const int64_t Now = NowNs();
                while (auto Item = Queue->Pop())
                    if (auto* P = dynamic_cast<TIntegerItem*>(Item.get()))
                        Mine.push_back(std::to_string(AFirst + I) + " " + std::to_string(P->Value) + " " +
                                       std::to_string(Now));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            W.UnregisterSelf();
            std::lock_guard G(Lock);
            Lines.insert(Lines.end(), Mine.begin(), Mine.end());
        });
    for (auto& T : Threads)
        T.join();
    // Written only after all threads have joined, one "trainee sequence time" line per command
    // held.
    std::ofstream Out(AOut);
    for (const auto& L : Lines)
        Out << L << "\n";
    // Exit status 3 when any trainee failed; the parent counts any non-zero status as a process
    // failure.
    return Failed == 0 ? 0 : 3;
}

// Sorts AValues in place and takes the nearest rank, floor(AP times count), capped at the last
// index; 100 values at p95 give index 95. The vector stays sorted after the call.
double Percentile(std::vector<double>& AValues, double AP) {
    if (AValues.empty()) return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[std::min(AValues.size() - 1, size_t(AP * double(AValues.size())))];
}

// CPU seconds (user + system) of a process so far.
double CpuSeconds(pid_t APid) {
    std::ifstream F("/proc/" + std::to_string(APid) + "/stat");
    std::string Text((std::istreambuf_iterator<char>(F)), {});
    // The process name in parentheses may hold spaces or brackets, so parsing starts after the
    // last closing one; Close + 2 skips it and the space after it.
    const size_t Close = Text.rfind(')');
    if (Close == std::string::npos) return 0;
    std::istringstream In(Text.substr(Close + 2));
    std::string Field;
    unsigned long long Utime = 0, Stime = 0;
    // Numbering starts at 3, the state field; fields 14 and 15 are user and system time in clock
    // ticks, divided by _SC_CLK_TCK to give seconds. An unreadable file gives 0.
    for (int I = 3; I <= 15 && In >> Field; ++I) {
        if (I == 14) Utime = std::stoull(Field);
        if (I == 15) Stime = std::stoull(Field);
    }
    return double(Utime + Stime) / double(sysconf(_SC_CLK_TCK));
}

long PeakKiB(pid_t APid) {
    std::ifstream F("/proc/" + std::to_string(APid) + "/status");
    std::string Line;
    // VmHWM is the peak resident size, given in kB; atol skips the blanks after the six-character
    // prefix and stops at the unit. A missing line gives 0.
    while (std::getline(F, Line))
        if (Line.rfind("VmHWM:", 0) == 0) return std::atol(Line.c_str() + 6);
    return 0;
}

int Run(const std::string& ASelf, int ATrainees, int AProcesses, int ASeconds, const std::string& ABackend) {
    std::unique_ptr<TPostgresCluster> Cluster;
    std::string Database;
    const bool Pg = ABackend == "postgresql";
    if (Pg) {
        Cluster = std::make_unique<TPostgresCluster>();
        // Without a running cluster, the run prints why and ends with status 0, as a skip.
        if (!Cluster->Running()) {
            std::fprintf(stderr, "skipped: %s\n", Cluster->Why().c_str());
            return 0;
        }
        Database = Cluster->ConnectString();
    }
    std::vector<std::unique_ptr<TClassroomServer>> Servers;
    // Database stays empty for SQLite. The admin commands run on the first instance only; for
    // PostgreSQL, a second instance on the same cluster is added after them.
    Servers.push_back(std::make_unique<TClassroomServer>(Database, "workers = 300\n"));
    const std::string Key = Servers[0]->Admin({"admin", "add", "anna"});
    const std::string Session = Servers[0]->Admin({"session", "add", "--admin", "anna"});
    if (Pg) Servers.push_back(std::make_unique<TClassroomServer>(Database, "workers = 300\n"));
    for (auto& S : Servers)
        S->Start();
    auto Url = [&](size_t AIdx) {
        return "https://127.0.0.1:" + std::to_string(Servers[AIdx]->Port()) + "/api";
    };
    const std::string Ca = Servers[0]->CaFile();

    // The trainer opens the session before the trainees look at it.
    SetClassroomSettingsSource([S = WebSettings(Url(0), Session, Ca, Key)] { return S; });
    auto Queue = std::make_shared<TCommandList>();
    TCRMasterWeb Trainer;
    Trainer.SetCommandList(Queue);
    if (!Trainer.Connect() ||
        (Trainer.StartWorkerModule(), Trainer.DeleteCommandTable(), !Trainer.OpenSession())) {
        std::fprintf(stderr, "the trainer could not open the session: %s\n",
                     Trainer.GetLastErrorMessage().c_str());
        return 1;
    }

    // CPU baselines are taken after the session is open and before any trainee process starts.
    std::vector<double> Cpu0;
    for (auto& S : Servers)
        Cpu0.push_back(CpuSeconds(S->Pid()));
    const auto Start = TClock::now();
    TTempFolder Out;
    std::vector<pid_t> Children;
    std::vector<std::string> Files;
    // Ceiling division: 100 trainees in 4 processes gives 25 each, and 10 in 4 gives 3, 3, 3 and
    // 1. 5 in 4 gives 2, 2 and 1, so only three processes start, since the loop stops once First
    // reaches ATrainees.
    const int PerProcess = (ATrainees + AProcesses - 1) / AProcesses;
    const int Settle = 3;
    for (int P = 0, First = 0; P < AProcesses && First < ATrainees; ++P, First += PerProcess) {
        const int Count = std::min(PerProcess, ATrainees - First);
        Files.push_back(Out / ("trainees" + std::to_string(P) + ".txt"));
        // Process P goes to instance P modulo the count, so with two instances the even-numbered
        // ones use the first. Eight arguments follow ASelf, as main checks. Each child keeps
        // fetching through the settle time, the commands and 3 s more.
        std::vector<std::string> Args = {ASelf,
                                         "--child",
                                         Url(size_t(P) % Servers.size()),
                                         Session,
                                         Servers[size_t(P) % Servers.size()]->CaFile(),
                                         std::to_string(First),
                                         std::to_string(Count),
                                         Files.back(),
                                         std::to_string(ASeconds + Settle + 3)};
        std::vector<char*> A;
        for (auto& S : Args)
            A.push_back(S.data());
        A.push_back(nullptr);
        pid_t Pid = -1;
        // A process that fails to spawn is left out of Children; its trainees then appear in no
        // results.
        if (posix_spawn(&Pid, ASelf.c_str(), nullptr, nullptr, A.data(), environ) == 0)
            Children.push_back(Pid);
    }

    // The trainer's thread: a transfer every 10 ms.
    std::atomic<bool> Stop{false};
    std::thread Transfer([&] {
        while (!Stop) {
            Trainer.SetNextCommands();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // The settle time lets the children connect and register before the first command.
    std::this_thread::sleep_for(std::chrono::seconds(Settle));
    std::map<int, int64_t> Sent;
    // Ten commands a second, numbered from 1: 10 s gives 100, one every 100 ms.
    const int Commands = ASeconds * 10;
    for (int I = 1; I <= Commands; ++I) {
        Sent[I] = NowNs();
        Queue->Push(std::make_shared<TIntegerItem>(200, I));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    int Failures = 0;
    // Waits for every child to reach its deadline; an abnormal end or a non-zero status counts as
    // one failure.
    for (pid_t P : Children) {
        int Status = 0;
        waitpid(P, &Status, 0);
        Failures += !(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    }
    // The transfer thread stops only after the children are done, so the last commands are still
    // sent.
    Stop = true;
    Transfer.join();
    const double Wall = std::chrono::duration<double>(TClock::now() - Start).count();
    std::vector<double> Cpu;
    std::vector<long> Peak;
    for (size_t I = 0; I < Servers.size(); ++I) {
        // CPU is the difference from the baseline; the peak is the instance's high-water mark
        // since it started.
        Cpu.push_back(CpuSeconds(Servers[I]->Pid()) - Cpu0[I]);
        Peak.push_back(PeakKiB(Servers[I]->Pid()));
    }
    Trainer.CloseSession();

    std::vector<double> Ms;
    std::map<int, int> PerTrainee;
    for (const auto& F : Files) {
        std::ifstream In(F);
        int Trainee = 0, Seq = 0;
        long long T = 0;
        // Lines whose sequence number the trainer never sent are skipped.
        while (In >> Trainee >> Seq >> T)
            if (Sent.count(Seq)) {
                Ms.push_back(double(T - Sent[Seq]) / 1e6);
                ++PerTrainee[Trainee];
            }
    }
    int Complete = 0;
    // A trainee counts as complete only if it held all Commands items; trainees that recorded
    // nothing never enter PerTrainee.
    for (auto& [T, N] : PerTrainee)
        Complete += N == Commands;
    const size_t Samples = Ms.size();
    const double P50 = Percentile(Ms, 0.50), P95 = Percentile(Ms, 0.95), P99 = Percentile(Ms, 0.99);
    // Percentile left Ms sorted, so its last value is the largest.
    const double Max = Samples ? Ms.back() : 0.0;
    std::printf("web classroom, %s, %zu instance(s): %d trainees in %d processes, %d commands over %d s\n",
                ABackend.c_str(), Servers.size(), ATrainees, int(Children.size()), Commands, ASeconds);
    std::printf("  trainees that applied every command: %d of %d (process failures: %d)\n", Complete,
                ATrainees, Failures);
    std::printf("  command to trainee (ms): p50 %.1f  p95 %.1f  p99 %.1f  max %.1f  (%zu samples)\n", P50,
                P95, P99, Max, Samples);
    // Share of a core: 3 s of CPU over 20 s of wall time prints 15%.
    for (size_t I = 0; I < Servers.size(); ++I)
        std::printf("  service %zu: CPU %.2f s over %.1f s wall (%.0f%% of a core), peak memory %.1f MiB\n",
                    I + 1, Cpu[I], Wall, 100.0 * Cpu[I] / Wall, double(Peak[I]) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> A(argv + 1, argv + argc);
    // Child mode needs exactly eight arguments after the program name, the first being --child, as
    // Run passes them.
    if (A.size() == 8 && A[0] == "--child")
        return RunTrainees(A[1], A[2], A[3], std::stoi(A[4]), std::stoi(A[5]), A[6], std::stoi(A[7]));
    int Trainees = 100, Processes = 4, Seconds = 10;
    std::string Backend = "sqlite";
    // Flags are read in pairs. Unknown ones are skipped, and a trailing flag without a value is
    // ignored. Processes is clamped to 1..16.
    for (size_t I = 0; I + 1 < A.size(); I += 2) {
        if (A[I] == "--trainees")
            Trainees = std::stoi(A[I + 1]);
        else if (A[I] == "--processes")
            Processes = std::clamp(std::stoi(A[I + 1]), 1, 16);
        else if (A[I] == "--seconds")
            Seconds = std::stoi(A[I + 1]);
        else if (A[I] == "--backend")
            Backend = A[I + 1];
    }
    char Self[4096] = {};
    // The process's own executable path, so the children run the same binary; readlink adds no
    // terminator, hence the length N, and sizeof - 1 keeps room for one.
    const ssize_t N = readlink("/proc/self/exe", Self, sizeof Self - 1);
    if (N <= 0) return 1;
    return Run(std::string(Self, size_t(N)), Trainees, Processes, Seconds, Backend);
}
