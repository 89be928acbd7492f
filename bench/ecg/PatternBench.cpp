// Cost of the per-millisecond work of the pattern library: summing the running patterns of a
// trace, with the pattern starts of each beat included.
#include "ecg/ECGFactory.h"
#include "ecg/PatternEnvironment.h"
#include "ecg/PatternList.h"
#include "ecg/PatternPool.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>

namespace {

class TBenchTrace final : public IECG {
public:
    double GetECGNewValue(TKordavexTime ATime, bool AOnlyWave) override { return List.Sum(ATime, AOnlyWave); }
    TECGPatternPtr GetQRSPattern(TKordavexTime T) override { return List.GetQRSPattern(T); }
    TECGPatternPtr IsWaveTypeActive(TKordavexTime T, const IECGPattern& P, bool O) override {
        return List.IsWaveTypeActive(T, P.GetECGClassEvent(), O);
    }
    void FinishPattern(TKordavexTime T, const IECGPattern& P) override {
        List.FinishPattern(T, P.GetECGClassEvent());
    }
    void StartECG(const TECGPatternPtr& P) override { List.Add(P); }
    void AbortECG(bool) override { List.Clear(); }
    void AbortECG(TECGClassEvent) override {}
    void AbortEmi() override {}
    TECGPatternList List;
};

// The registry environment's values, with a clock and traces of its own.
class TBenchEnvironment final : public IECGPatternEnvironment {
public:
    TBenchEnvironment() {
        for (auto& T : Traces)
            T = std::make_shared<TBenchTrace>();
    }
    TKordavexTime Now() const override { return Time; }
    TECGPtr GetECG(TECGLocationType L) const override { return Traces[static_cast<size_t>(L)]; }
    TDeviceTypeEnum GetDeviceType() const override { return dtStandard; }
    int GetAPaceCrosstalkWidth() const override { return 80; }
    int GetBBBQRSWidth() const override { return 160; }
    bool GetBBBQRSReductionByMPP() const override { return false; }
    TEMIFrequencyEnum GetEMIFrequency() const override { return ef50Hz; }
    bool GetAffectSurfaceECGTWaves() const override { return false; }
    TWaveAmplitudeType GetTWaveAmplitudeType() const override { return twNormal; }
    int GetLeftPVCAmplitude() const override { return 100; }
    int GetRightPVCAmplitude() const override { return 100; }
    bool GetAtrialCurrentOfInjury(int& P) const override { return (P = 0), false; }
    bool GetVentricularCurrentOfInjury(int& P) const override { return (P = 0), false; }
    bool GetConductionSystemCurrentOfInjury(int& P) const override { return (P = 0), false; }
    TECGFarfieldSetting GetFarfield() const override { return efSmall; }
    TECGCrossTalkSetting GetAPaceCrossTalkAmplitude() const override { return ecOff; }
    int GetPRInterval() const override { return 170; }
    bool GetLBBB() const override { return true; }
    bool GetRBBB() const override { return false; }
    bool VentricularTachyActive() const override { return false; }
    bool TorsadesDePointesFine() const override { return false; }
    bool VentricularFibrillationCoarse() const override { return true; }
    int GetQTInterval(int B) const override { return ECGRestingQTInterval(B); }
    int GetPacedQTInterval(int B) const override { return ECGRestingQTInterval(B) + 30; }
    double GetCSPConductionSystemAmplitude() const override { return 1; }
    TCombinedSubjectPtr GetOnMPPace() const override { return nullptr; }
    const TECGStoredPatternNew* GetUserPattern(int) const override { return nullptr; }
    double Random() override { return std::generate_canonical<double, 53>(Engine); }
    int RandomInt(int R) override {
        return R <= 0 ? 0 : std::uniform_int_distribution<int>(0, R - 1)(Engine);
    }

    std::array<std::shared_ptr<TBenchTrace>, KECGLocationCount> Traces;
    TKordavexTime Time = 1000;
    std::mt19937_64 Engine{1};
};

struct TSetup {
    TSetup() {
        Env = std::make_shared<TBenchEnvironment>();
        SetECGEnvironment(Env);
        RegisterECGPatterns();
    }
    ~TSetup() {
        SetECGEnvironment(nullptr);
        TECGFactory::FreeInterfaces();
    }
    std::shared_ptr<TBenchEnvironment> Env;
};

// Lead II of a sinus rhythm at 75/min with mains hum, artefacts and atrial fibrillation waves on
// top: up to seven patterns at once, a beat's starts every 800 ms.
void BM_BusyTraceMillisecond(benchmark::State& AState) {
    TSetup S;
    auto& Env = *S.Env;
    auto& Trace = *Env.Traces[ltECGII];
    TECGFactory::StartECG(ltECGII, 261, 0, 0, 0, 0); // mains hum
    TECGFactory::StartECG(ltECGII, 272, 0, 0, 0, 0); // small artefacts (one noise wave at a time)
    TKordavexTime NextBeat = Env.Time, NextAF = Env.Time;
    double Sum = 0;
    size_t MaxPatterns = 0;
    for (auto _ : AState) {
        if (Env.Time >= NextBeat) {
            TECGFactory::StartECG(ltECGII, 76, 0, 0, 0, 0);     // QRS
            TECGFactory::StartECG(ltECGII, 84, 0, 144, 800, 0); // T wave
            TECGFactory::StartECG(ltECGII, 81, 400, 0, 0, 0);   // an ectopic beat later
            NextBeat += 800;
        }
        if (Env.Time >= NextAF) {
            TECGFactory::StartECG(ltECGII, 95, 0, 0, 160, 0); // fibrillation wave
            NextAF += 160;
        }
        Sum += Trace.GetECGNewValue(Env.Time, false);
        MaxPatterns = std::max(MaxPatterns, Trace.List.Count());
        ++Env.Time;
    }
    benchmark::DoNotOptimize(Sum);
    AState.counters["max_patterns"] = static_cast<double>(MaxPatterns);
    AState.counters["fresh_blocks"] = static_cast<double>(ECGPool::FreshBlocks());
}
BENCHMARK(BM_BusyTraceMillisecond);

// Summing N running patterns of mixed kinds (stored, stretched, T wave, tachycardia cycle,
// fibrillation recording, interference) that never end, without starts.
void BM_SumRunningPatterns(benchmark::State& AState) {
    TSetup S;
    auto& Env = *S.Env;
    TECGPatternList List;
    const int Kinds[] = {76, 78, 84, 90, 93, 261, 274, 276};
    for (int I = 0; I < AState.range(0); ++I) {
        int N = Kinds[I % 8];
        auto P = TECGFactory::CreatePattern(N, ltECGII);
        P->Start(144, 600, 0, Env.Time); // each on its own (cleared) trace list, so none is refused
        Env.Traces[ltECGII]->List.Clear();
        P->SetStopTime(KECGOpenEnd);
        List.Add(P);
    }
    double Sum = 0;
    for (auto _ : AState) {
        Sum += List.Sum(Env.Time, false);
        ++Env.Time;
    }
    benchmark::DoNotOptimize(Sum);
}
BENCHMARK(BM_SumRunningPatterns)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// One pattern start from the pool (create, overlap check, append), and its removal.
void BM_StartStoredPattern(benchmark::State& AState) {
    TSetup S;
    auto& Env = *S.Env;
    auto& Trace = *Env.Traces[ltECGII];
    for (auto _ : AState) {
        TECGFactory::StartECG(ltECGII, 76, 0, 0, 0, 0);
        Trace.List.Clear();
    }
}
BENCHMARK(BM_StartStoredPattern);

} // namespace
