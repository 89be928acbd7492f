/*
 * Draws integers from the shared engine and holds the single instance.
 */
#include "Random.h"

int64_t TRandom::NextInt(int64_t ARange) {
    if (ARange <= 0) return 0;
    return std::uniform_int_distribution<int64_t>(0, ARange - 1)(FEngine);
}

int64_t TRandom::NextInRange(int64_t ALow, int64_t AHigh) {
    // Reversed bounds are swapped, so (5, 2) draws from [2, 5].
    if (AHigh < ALow) std::swap(ALow, AHigh);
    return std::uniform_int_distribution<int64_t>(ALow, AHigh)(FEngine);
}

TRandom& KordavexRandom() {
    static TRandom Random;
    return Random;
}
