#include "ImplantSensing.h"

#include <algorithm>
#include <cmath>

namespace {
// First-order sections at 1 kHz: high pass near 10 Hz, low pass near 100 Hz.
constexpr double KHighPass = 0.94;
constexpr double KLowPass = 0.5;
// Adjusting threshold: starts at this fraction of the last peak, decays with this time constant.
constexpr double KStartFraction = 0.75;
constexpr double KDecayMs = 450.0;
// After a pace the adjusting threshold starts at this multiple of the floor.
constexpr double KAfterPaceFactor = 8.0;
} // namespace

void TImplantSense::Setup(double AFloorVolts, bool AAdjusting, int ABlank) {
    FFloor = std::max(AFloorVolts, 1e-6);
    FAdjusting = AAdjusting;
    FBlank = std::max(ABlank, 1);
}

void TImplantSense::Restart(TKordavexTime ANow) {
    FHighPass = FPrevious = FLowPass = FLevel = FPeak = 0;
    FBlankUntil = FDecayStart = ANow;
}

double TImplantSense::Threshold(TKordavexTime ANow) const {
    if (!FAdjusting) return FFloor;
    const double Elapsed = double(std::max<TKordavexTime>(ANow - FDecayStart, 0));
    return std::max(FFloor, KStartFraction * FPeak * std::exp(-Elapsed / KDecayMs));
}

bool TImplantSense::Step(TKordavexTime ANow, double ASample) {
    FHighPass = KHighPass * (FHighPass + ASample - FPrevious);
    FPrevious = ASample;
    FLowPass += KLowPass * (FHighPass - FLowPass);
    FLevel = std::fabs(FLowPass);
    if (ANow <= FBlankUntil) {
        // The event's own peak, measured in its blanking period.
        if (ANow > FDecayStart - FBlank) FPeak = std::max(FPeak, FLevel);
        return false;
    }
    if (FLevel < Threshold(ANow)) return false;
    FPeak = FLevel;
    FBlankUntil = ANow + FBlank;
    FDecayStart = FBlankUntil;
    return true;
}

void TImplantSense::BlankUntil(TKordavexTime AUntil, bool AAfterPace) {
    if (AUntil <= FBlankUntil) return;
    FBlankUntil = AUntil;
    if (AAfterPace) {
        FPeak = KAfterPaceFactor * FFloor / KStartFraction;
        FDecayStart = AUntil;
    }
}
