// Synchronous delivery of a combined subject: what a model component pays per Notify on the
// loop thread (no window observers attached).
#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CombinedSubjectNotify(benchmark::State& AState) {
    TCombinedSubject S;
    int64_t Received = 0;
    for (int I = 0; I < AState.range(0); ++I)
        S.Attach(MakeObserver([&Received](const TGUID&, const TMessagePtr& AData) {
            Received += AData ? 1 : 0;
            benchmark::DoNotOptimize(Received);
        }));
    const TMessagePtr Message = MakeDataMessage(72);
    for (auto _ : AState)
        S.Notify(nkSinusRate, Message);
    AState.counters["observers"] = double(AState.range(0));
    if (Received != int64_t(AState.iterations()) * AState.range(0)) AState.SkipWithError("deliveries lost");
}
BENCHMARK(BM_CombinedSubjectNotify)->Arg(1)->Arg(10);

} // namespace
