/*
 * Implements the simulation state interface with a fixed fast state, no time lag and a slow-motion
 * factor of one. Every control call does nothing, so time moves only through IncSimulationTime or
 * a direct write to Time.
 */
#pragma once
// The simulation clock of box device tests: the test (or its heart thread) moves it.
#include "core/Factory.h"
#include "core/Subject.h"
#include "interfaces/HeartModel.h"

#include <atomic>

class TTestClock final : public TKordavexObject, public virtual ISimState {
public:
    TCombinedSubjectPtr GetOnSimulatorStateChanged() const override { return FSubject; }
    TKordavexTime GetSimulationTime() const override { return Time.load(); }
    int GetSlowMotionFactor() const override { return 1; }
    TSimStates GetState() const override { return ssFast; }
    double GetTotalMaxTimeLag() const override { return 0; }
    double GetTotalMeanTimeLag() const override { return 0; }
    void IncSimulationTime() override { ++Time; }
    void ReStart() override {}
    void SetDoSingleStep(bool) override {}
    void SetState(TSimStates) override {}
    void SlowDown() override {}
    void SpeedUp() override {}
    void StartSimulation() override {}
    void WriteTimeLagInfo() override {}
    // Public and atomic so that a test, or a thread it starts, can set or step the time while
    // another thread reads it through GetSimulationTime.
    std::atomic<TKordavexTime> Time{0};

private:
    TCombinedSubjectPtr FSubject = MakeCombinedSubject();
};
