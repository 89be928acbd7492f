/*
 * Stores a defibrillation threshold clamped to its limits; with variation on, each read is scaled
 * by a random factor.
 */
#include "ThresholdICD.h"

#include "core/Random.h"

#include <algorithm>

TThresholdICD::TThresholdICD(int AMin, int AValueInit, int AMax)
    : THardWareClass(0), FMin(AMin), FValueInit(AValueInit), FMax(AMax), FValue(AValueInit) {}

void TThresholdICD::Reset() {
    FValue = FValueInit;
    FVariation = false;
    FDefinedByPulseWidth = false;
}

void TThresholdICD::SetValue(int AValue) {
    FValue = std::clamp(AValue, FMin, FMax);
}

double TThresholdICD::GetRandomValue() const {
    if (!FVariation) return FValue;
    // Example: for 20 with a draw of 0.5 the result is 20 * 1.0 = 20, and a draw of 0 gives 15.
    return FValue * (0.75 + 0.5 * KordavexRandom().NextDouble());
}
