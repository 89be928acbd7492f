#pragma once
// The simulation time as the heart loop's hot path reads it: from the program's own clock without
// a virtual call, through the interface from any other clock (the tests' clocks).
#include "SimulatorState.h"

class TSimTime {
public:
    void Attach(const ISimState* AState) {
        FAny = AState;
        FOwn = dynamic_cast<const TSimState*>(AState);
    }
    bool Attached() const { return FAny != nullptr; }
    TKordavexTime Now() const { return FOwn ? FOwn->GetSimulationTime() : FAny->GetSimulationTime(); }

private:
    const ISimState* FAny = nullptr;
    const TSimState* FOwn = nullptr;
};
