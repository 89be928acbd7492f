/*
 * Computes the interference waveforms one millisecond at a time. Mains hum is a sine of the time
 * within the second. Artefacts and sine noise draw a new shape from the environment's random
 * source whenever the last one is used up. Wire noise steps a rise, plateau, fall and pause state
 * machine on top of a drifting baseline. The artefact and wire-noise creators cache the last time
 * asked, so a repeated query neither draws nor advances.
 */
#include "EmiCreators.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double Pi = std::numbers::pi;
}

double TECGEMIMainsCreator::GetAnalyticValue(TKordavexTime AD) {
    // Only the millisecond within the second counts. 20 ms is one 50 Hz period, and 1000 ms holds
    // exactly 60 periods at 60 Hz, so neither sine jumps when the second wraps. Any FHertz other
    // than 50 gives the 60 Hz curve.
    double D = static_cast<double>(AD % 1000);
    if (FHertz == 50) return FAmplitude * std::sin(2 * Pi * D / 20);
    return FAmplitude * std::sin(2 * Pi * 60 * D / 1000);
}

double TECGEMIArtefactBaseCreator::GetAnalyticValue(TKordavexTime AD) {
    if (AD == FLastTime) return FLastValue;
    bool Running = FStepStart >= 0 && AD < FStepStart + FDuration;
    // A step is drawn only after the previous one has ended and the time has reached FInterval;
    // since FInterval starts at 0, the first call draws one. With a 5 ms step and a gap of 100,
    // the next step may start 105 ms later. For the level, Random() of 0.5 at 60 percent gives 0.5
    // * 15 * 60 / 100 = 4.5.
    if (!Running && AD >= FInterval) {
        FDuration = Env().RandomInt(8) + 2;
        FInterval = NextGap() + FDuration + AD;
        double Level = Env().Random() * 15 * FAmplitude / 100.0;
        FCurrentValue = Env().RandomInt(2) == 0 ? Level : -Level;
        FStepStart = AD;
    }
    FLastTime = AD;
    FLastValue = (FStepStart >= 0 && AD >= FStepStart && AD < FStepStart + FDuration) ? FCurrentValue : 0.0;
    return FLastValue;
}

double TECGEMINoiseCreator::GetAnalyticValue(TKordavexTime AD) {
    // The phase runs from -2π at the start of the period to 0 at its end. Each period therefore
    // begins and ends at FOffset, and the sine part joins the next period without a jump.
    if (AD >= FNextWaveStartTime) {
        FWaveLength = Env().RandomInt(60) + 40;
        FNextWaveStartTime = AD + FWaveLength;
        FOffset = Env().Random() - 0.5;
        FAmplitude = Env().RandomInt(2) + 2;
    }
    return FAmplitude * std::sin(2 * Pi * static_cast<double>(AD - FNextWaveStartTime) / FWaveLength) +
           FOffset;
}

void TECGEMIWireNoiseCreator::Setup() {
    FLastBaseLine = 0;
    NewBaseLineTarget();
    NewGroup();
}

void TECGEMIWireNoiseCreator::NewBaseLineTarget() {
    FLastBaseLine = FBaseLine;
    double Level = Env().Random() * 4;
    FBaseLine = Env().RandomInt(2) == 0 ? Level : -Level;
    FIntervalOfBaseLineShift = Env().RandomInt(3500) + 3500;
    FCurrentTimeInBaseLine = 0;
}

void TECGEMIWireNoiseCreator::NewGroup() {
    FMaxLengthOfGroup = Env().RandomInt(1200) + 600;
    FCurrentLengthOfGroup = 0;
    NewDisturbance();
}

void TECGEMIWireNoiseCreator::NewDisturbance() {
    FDurationSingleDisturbance = Env().RandomInt(250) + 40;
    int Total = FDurationSingleDisturbance;
    // Each edge is at least 10 ms and is drawn from a range that grows with the duration.
    FRisingEdge = Env().RandomInt((Total + 20) / 2) + 10;
    FFallingEdge = Env().RandomInt((Total - 20) / 2) + 10;
    // Long edges can eat the whole disturbance: then there is no plateau.
    FPlateau = Total - FRisingEdge - FFallingEdge;
    if (FPlateau < 0) FPlateau = 0;
    double Level = Env().Random() * 15;
    FValueDisturbance = Env().RandomInt(2) == 0 ? Level : -Level;
    FIntervalBetweenSingleDisturbances = Env().RandomInt(50) + 10;
    FCurrentState = disRise;
    FCurrentTimeInState = 0;
}

double TECGEMIWireNoiseCreator::BaseLine() {
    double Fraction = static_cast<double>(FCurrentTimeInBaseLine) / FIntervalOfBaseLineShift;
    // Linear ramp from the previous target to the current one: from 0 to 2 mV over 4000 ms, step
    // 1000 gives 0.5. At the end a new target is drawn, and the ramp continues from the level
    // reached.
    double V = FLastBaseLine + (FBaseLine - FLastBaseLine) * Fraction;
    if (++FCurrentTimeInBaseLine >= FIntervalOfBaseLineShift) NewBaseLineTarget();
    return V;
}

double TECGEMIWireNoiseCreator::Disturbance() {
    double V = 0;
    switch (FCurrentState) {
    case disRise:
        // With level 10 and a 20 ms edge the rise goes 0.5, 1.0 ... 10, ending exactly on the
        // level. The fall mirrors it and reaches 0 on its last millisecond.
        V = FValueDisturbance * (FCurrentTimeInState + 1) / FRisingEdge;
        if (++FCurrentTimeInState >= FRisingEdge) {
            FCurrentState = FPlateau > 0 ? disPersistend : disFall;
            FCurrentTimeInState = 0;
        }
        break;
    case disPersistend:
        V = FValueDisturbance;
        if (++FCurrentTimeInState >= FPlateau) {
            FCurrentState = disFall;
            FCurrentTimeInState = 0;
        }
        break;
    case disFall:
        V = FValueDisturbance * (FFallingEdge - FCurrentTimeInState - 1) / FFallingEdge;
        if (++FCurrentTimeInState >= FFallingEdge) {
            FCurrentLengthOfGroup += FDurationSingleDisturbance;
            FCurrentState = disBreak;
            FCurrentTimeInState = 0;
        }
        break;
    case disBreak:
        if (++FCurrentTimeInState >= FIntervalBetweenSingleDisturbances) {
            FCurrentLengthOfGroup += FIntervalBetweenSingleDisturbances;
            // The group length adds each disturbance's drawn duration and each pause. If the group
            // goes on, the disturbance drawn for the check is the one played next; after a group
            // break, NewGroup draws a fresh one.
            int Before = FCurrentLengthOfGroup;
            NewDisturbance();
            // The group ends when the next disturbance would pass its maximum length.
            if (Before + FDurationSingleDisturbance > FMaxLengthOfGroup) {
                FCurrentState = disGroupbreak;
                FIntervalBetweenGroups = Env().RandomInt(1000) + 800;
                FCurrentTimeInState = 0;
            }
        }
        break;
    case disGroupbreak:
        if (++FCurrentTimeInState >= FIntervalBetweenGroups) NewGroup();
        break;
    }
    return V;
}

double TECGEMIWireNoiseCreator::GetAnalyticValue(TKordavexTime AD) {
    // One step per millisecond; a repeated request gets the same value.
    if (AD == FLastD) return FLastValue;
    FLastD = AD;
    // Each new AD advances the state machine by exactly one step, even after a gap of several
    // milliseconds.
    FLastValue = Disturbance() + BaseLine();
    return FLastValue;
}
