// End-to-end load on the classroom web service: a number of trainees polling for commands every
// 100 ms and a trainer sending 10 commands per second, over TLS on 127.0.0.1, against the real
// program on SQLite or on a private PostgreSQL cluster. Prints requests per second and the
// latency percentiles of each kind of request.
//
//   kx_bench_classroomd [--seconds N] [--trainees N] [--backend sqlite|postgresql]
#include "ClassroomServer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace kxtest;
namespace cl = kx::classroom;
using TClock = std::chrono::steady_clock;

namespace {

// Measures the classroom service under load by starting a server and playing a trainer and many
// trainees against it. Run sets the server up with an admin key and a class session, then starts
// the session. Then it runs one polling thread per trainee and one sending thread for the trainer
// until the time is up. Every request is timed into a TSamples, which the threads share under its
// mutex and which is read only after all threads have joined. It then prints throughput and
// latency percentiles, and compares the median cost of a right and a wrong admin key.
struct TSamples {
    std::mutex Lock;
    std::vector<double> Ms;
    long Failures = 0;
    void Add(double AMs, bool AOk) {
        std::lock_guard Guard(Lock);
        Ms.push_back(AMs);
        Failures += !AOk;
    }
};

// Sorts the caller's vector in place and picks index floor(P·n), clamped to the last element; with
// 10 values, P 0.5 gives index 5 and P 0.99 gives min(9, 9) = 9; an empty vector yields 0.
double Percentile(std::vector<double>& AValues, double AP) {
    if (AValues.empty()) return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[std::min(AValues.size() - 1, static_cast<std::size_t>(AP * AValues.size()))];
}

int Run(int ASeconds, int ATrainees, const std::string& ABackend) {
    std::unique_ptr<TPostgresCluster> Cluster;
    std::string Database;
    if (ABackend == "postgresql") {
        Cluster = std::make_unique<TPostgresCluster>();
        // A cluster that will not start counts as a skip, so Run still returns 0.
        if (!Cluster->Running()) {
            std::fprintf(stderr, "skipped: %s\n", Cluster->Why().c_str());
            return 0;
        }
        // Only the PostgreSQL backend fills Database.
        Database = Cluster->ConnectString();
    }
    // The key comparison at the end makes many failed look-ups from one address on purpose.
    TClassroomServer Server(Database, "failed_lookups_per_minute = 1000000\n");
    const std::string Key = Server.Admin({"admin", "add", "anna"});
    const std::string Session = Server.Admin({"session", "add", "--admin", "anna"});
    Server.Start();
    {
        TClient C = Server.Client();
        // Trainees poll this session, so Run ends with 1 if it does not start.
        if (C.Post(cl::rsStartSession, {{"class_session_id", Session}, {"admin_id", Key}}).Result() !=
            cl::wrOk)
            return 1;
    }

    TSamples Polls, Transfers;
    std::atomic<bool> Stop{false};
    std::atomic<long> Sent{0};
    // Each trainee thread writes only its own element, so no lock is needed; the values are read
    // after the joins.
    std::vector<long> Received(ATrainees, 0);
    std::vector<std::thread> Threads;
    // A poll answered with wrNoCommands counts as a success, since it only means nothing new was
    // sent.
    const auto Timed = [](TClient& C, std::string_view AResource, const TJson& ABody, TSamples& ASamples) {
        const auto T0 = TClock::now();
        const auto R = C.Post(AResource, ABody);
        ASamples.Add(std::chrono::duration<double, std::milli>(TClock::now() - T0).count(),
                     R.Result() == cl::wrOk || R.Result() == cl::wrNoCommands);
        return R;
    };
    for (int T = 0; T < ATrainees; ++T)
        Threads.emplace_back([&, T] {
            TClient C = Server.Client();
            long long Last = 0;
            // Trainees start spread over the first period, as real stations do.
            auto Next = TClock::now() + std::chrono::milliseconds(T * 100 / ATrainees);
            while (!Stop) {
                std::this_thread::sleep_until(Next);
                // Absolute deadlines keep the 100 ms period from drifting with request time; a
                // request longer than a period makes the next sleep return at once.
                Next += std::chrono::milliseconds(100);
                const auto R = Timed(C, cl::rsGetCommands,
                                     {{"class_session_id", Session}, {"commands_id", Last}}, Polls);
                if (R.Result() == cl::wrOk)
                    for (const auto& Row : R.Body["commands"]) {
                        Last = Row["COMMANDS_ID"];
                        ++Received[T];
                    }
            }
        });
    Threads.emplace_back([&] {
        TClient C = Server.Client();
        auto Next = TClock::now();
        for (int N = 0; !Stop; ++N) {
            std::this_thread::sleep_until(Next);
            Next += std::chrono::milliseconds(100);
            // intparam is the running counter, so each command sent differs.
            const TJson Items = {{{"command", "300"}, {"commandtype", "2"}, {"intparam", std::to_string(N)}}};
            if (Timed(C, cl::rsSetCommands,
                      {{"class_session_id", Session}, {"admin_id", Key}, {"commands", Items}}, Transfers)
                    .Result() == cl::wrOk)
                ++Sent;
        }
    });
    const auto Begin = TClock::now();
    std::this_thread::sleep_for(std::chrono::seconds(ASeconds));
    Stop = true;
    for (auto& T : Threads)
        T.join();
    // Elapsed runs from Begin through the joins, so the requests of the final period count toward
    // it.
    const double Elapsed = std::chrono::duration<double>(TClock::now() - Begin).count();

    const long Min = *std::min_element(Received.begin(), Received.end());
    // The rate counts every timed request, failed ones included.
    std::printf("backend %s, %d trainees, %d s: %.0f requests/s, %ld commands sent, fewest received by a "
                "trainee %ld\n",
                ABackend.c_str(), ATrainees, ASeconds, (Polls.Ms.size() + Transfers.Ms.size()) / Elapsed,
                Sent.load(), Min);
    for (auto [Name, S] : {std::pair<const char*, TSamples*>{"get_all (trainees)", &Polls},
                           std::pair<const char*, TSamples*>{"set_multiple (trainer)", &Transfers}})
        std::printf("  %-24s %7zu requests, %ld failed, p50 %.1f ms, p95 %.1f ms, p99 %.1f ms\n", Name,
                    S->Ms.size(), S->Failures, Percentile(S->Ms, 0.50), Percentile(S->Ms, 0.95),
                    Percentile(S->Ms, 0.99));

    // A wrong admin key costs what a right one does: the same look-up, the same comparisons.
    TClient C = Server.Client();
    std::vector<double> Right, Wrong;
    // WrongKey is Key's first 31 characters plus one character that differs from Key[31], e.g. '0'
    // becomes '1' and anything else becomes '0'.
    const std::string WrongKey = Key.substr(0, 31) + (Key[31] == '0' ? "1" : "0");
    for (int I = 0; I < 200; ++I)
        for (auto [K, Out] : {std::pair{&Key, &Right}, std::pair{&WrongKey, &Wrong}}) {
            const auto T0 = TClock::now();
            const int Result = C.Post(cl::rsGetSessions, {{"admin_id", *K}}).Result();
            // Each key must get its own expected answer; any other result ends the run with 1.
            if (Result != (K == &Key ? cl::wrOk : cl::wrAdminIdWrong)) return 1;
            Out->push_back(std::chrono::duration<double, std::milli>(TClock::now() - T0).count());
        }
    std::printf("  sessions overview, right key: p50 %.2f ms; wrong key (last digit): p50 %.2f ms\n",
                Percentile(Right, 0.5), Percentile(Wrong, 0.5));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    int Seconds = 10, Trainees = 100;
    std::string Backend = "sqlite";
    // Arguments are read as flag–value pairs; unknown flags are skipped together with their value,
    // a trailing flag without a value is ignored, and atoi turns a non-number into 0.
    for (int I = 1; I + 1 < argc; I += 2) {
        const std::string Arg = argv[I];
        if (Arg == "--seconds")
            Seconds = std::atoi(argv[I + 1]);
        else if (Arg == "--trainees")
            Trainees = std::atoi(argv[I + 1]);
        else if (Arg == "--backend")
            Backend = argv[I + 1];
    }
    // Ignoring SIGPIPE makes a write to a closed socket fail with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    return Run(Seconds, Trainees, Backend);
}
