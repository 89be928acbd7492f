#pragma once
// The heart loop and the simulation clock.
#include "Subject.h"
#include "Types.h"

#include <functional>

struct ISimState : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{3D6A8B20-1F4C-4E8A-9B7D-2C1E0F3A5B01}");
    // Any thread.
    virtual TCombinedSubjectPtr GetOnSimulatorStateChanged() const = 0;
    virtual TKordavexTime GetSimulationTime() const = 0;
    virtual int GetSlowMotionFactor() const = 0;
    virtual TSimStates GetState() const = 0;
    virtual double GetTotalMaxTimeLag() const = 0;  // ms
    virtual double GetTotalMeanTimeLag() const = 0; // ms
    // Heart loop thread only: waits for the cycle's slot and advances the clock.
    virtual void IncSimulationTime() = 0;
    // Main thread (inside commands).
    virtual void ReStart() = 0;
    virtual void SetDoSingleStep(bool AValue) = 0;
    virtual void SetState(TSimStates AValue) = 0;
    virtual void SlowDown() = 0;
    virtual void SpeedUp() = 0;
    virtual void StartSimulation() = 0;
    virtual void WriteTimeLagInfo() = 0;
};

struct IHeartModel : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{3D6A8B20-1F4C-4E8A-9B7D-2C1E0F3A5B02}");
    virtual TCombinedSubjectPtr GetOnRequireReset() const = 0;
    virtual bool SimulationSuspended() const = 0;
    // Main thread.
    virtual void ResumeSimulation(bool AOpenDevice) = 0;
    virtual void StartHardware() = 0;
    virtual void StartSimulation() = 0;
    virtual void StopHardware() = 0;
    virtual void StopSimulation() = 0;
    virtual void SuspendSimulation() = 0;
    // Any thread: runs AProc on the caller's thread while the loop waits between two cycles.
    // Callers take turns; on the loop thread, or nested in a procedure, AProc runs at once.
    // True when a running loop was held for AProc (it goes on once the caller lets it).
    virtual bool Synchronize(const std::function<void()>& AProc) = 0;
};
