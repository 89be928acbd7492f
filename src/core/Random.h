#pragma once
// The process-wide random source of the model. Seeded once at start-up; the same state and the
// same seed give the same run. Used only on the heart loop thread and inside Synchronize, so it
// needs no lock.
#include <cstdint>
#include <random>

class TRandom {
public:
    static constexpr uint64_t DefaultSeed = 5489;

    explicit TRandom(uint64_t ASeed = DefaultSeed) { SetSeed(ASeed); }
    void SetSeed(uint64_t ASeed) {
        FSeed = ASeed;
        FEngine.seed(ASeed);
    }
    uint64_t GetSeed() const { return FSeed; }
    // Uniform in [0, 1).
    double NextDouble() { return std::generate_canonical<double, 53>(FEngine); }
    // Uniform integer in [0, ARange); 0 when ARange <= 0.
    int64_t NextInt(int64_t ARange);
    // Uniform in [ALow, AHigh].
    int64_t NextInRange(int64_t ALow, int64_t AHigh);
    // True with the chance AProbability (0..1).
    bool Chance(double AProbability) { return NextDouble() < AProbability; }
    std::mt19937_64& Engine() { return FEngine; }

private:
    std::mt19937_64 FEngine;
    uint64_t FSeed = DefaultSeed;
};

// The one instance of the process.
TRandom& KordavexRandom();
