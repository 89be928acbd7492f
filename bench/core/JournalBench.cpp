// Cost of writing a journal line on the calling thread: the line is only queued, the writer
// thread owns the file.
#include "core/JournalLogs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct TBenchFolder {
    std::string Path;
    TBenchFolder() {
        std::string Template = (std::filesystem::temp_directory_path() / "kxbench_XXXXXX").string();
        if (mkdtemp(Template.data())) Path = Template;
    }
    ~TBenchFolder() {
        std::error_code Ec;
        std::filesystem::remove_all(Path, Ec);
    }
};

// Per-call times of the body, as percentiles; each call timed on its own.
template <class TBody> void RunTimed(benchmark::State& AState, TBody ABody) {
    std::vector<int64_t> Samples;
    Samples.reserve(1 << 20);
    for (auto _ : AState) {
        auto T0 = std::chrono::steady_clock::now();
        ABody();
        auto T1 = std::chrono::steady_clock::now();
        if (Samples.size() < Samples.capacity())
            Samples.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(T1 - T0).count());
    }
    if (Samples.empty()) return;
    std::sort(Samples.begin(), Samples.end());
    auto At = [&](double Q) { return double(Samples[size_t(Q * double(Samples.size() - 1))]); };
    AState.counters["p50_ns"] = At(0.50);
    AState.counters["p99_ns"] = At(0.99);
    AState.counters["p999_ns"] = At(0.999);
}

void BM_JournalWriteLine(benchmark::State& AState) {
    TBenchFolder Folder;
    TJournal J(Folder.Path);
    const std::string Line = "Pace RV 2.50 V 0.40 ms captured";
    RunTimed(AState, [&] { J.Write(Line, 0); });
    // Outside the timed loop: the writer catches up before the next run.
    J.Flush(std::chrono::minutes(2));
}
BENCHMARK(BM_JournalWriteLine);

void BM_JournalWriteKeyValue(benchmark::State& AState) {
    TBenchFolder Folder;
    TJournal J(Folder.Path);
    const std::string Key = "Sinus rate";
    RunTimed(AState, [&] { J.Write(Key, 72, 0); });
    // Outside the timed loop: the writer catches up before the next run.
    J.Flush(std::chrono::minutes(2));
}
BENCHMARK(BM_JournalWriteKeyValue);

void BM_JournalWriteFiltered(benchmark::State& AState) {
    TBenchFolder Folder;
    TJournal J(Folder.Path);
    const std::string Line = "below the level";
    RunTimed(AState, [&] { J.Write(Line, 3); });
}
BENCHMARK(BM_JournalWriteFiltered);

} // namespace
