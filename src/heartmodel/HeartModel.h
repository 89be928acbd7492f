#pragma once
// The heart model: owns the loop thread, runs one cycle per simulated millisecond, lets other
// threads change the model between two cycles and resets the scenario.
#include "HeartThread.h"
#include "SimulatorState.h"
#include "core/Factory.h"
#include "interfaces/Auto.h"
#include "interfaces/Classroom.h"
#include "interfaces/DeviceType.h"
#include "interfaces/ECG.h"
#include "interfaces/ElementList.h"
#include "interfaces/Exercise.h"
#include "interfaces/HeartBlock.h"
#include "interfaces/HeartModel.h"
#include "interfaces/HeartRhythm.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/PaceMaker.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class THeartModel final : public TKordavexObject, public IReset, public IHeartModel, public virtual IObserver {
public:
    THeartModel();
    ~THeartModel() override;

    // IHeartModel
    TCombinedSubjectPtr GetOnRequireReset() const override { return FResetSubject; }
    bool SimulationSuspended() const override { return FHeartThread->PauseRequested(); }
    void ResumeSimulation(bool AOpenDevice) override;
    void StartHardware() override;
    void StartSimulation() override;
    void StopHardware() override;
    void StopSimulation() override;
    void SuspendSimulation() override;
    bool Synchronize(const std::function<void()>& AProc) override;

    // IReset
    void Reset() override;

    // IObserver: the adapter box's messages (synchronously, on the publishing thread). The box's
    // opening and the end of its calibration send the lead impedances; the DHF's connection the
    // shock lead's defect; any other state stops the hardware.
    void Update(const TGUID& AKind, const TMessagePtr& AData) override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // One cycle of the loop. The loop thread calls it over and over; tests call it directly.
    void HeartLoop();

    // Before StartSimulation: how the loop thread asks for the processor.
    void SetLoopPriority(TLoopPriority APriority) { FHeartThread->SetPriority(APriority); }
    std::string ObtainedLoopPriority() const { return FHeartThread->ObtainedPriority(); }
    // A loop that halted at its halt time goes on in the clock state it is in.
    void ContinueAfterHalt() { FHeartThread->Resume(); }
    // Runs of a fixed length: the loop pauses by itself once the clock reaches ATime (a negative
    // time: never). Halted() tells when it did.
    void SetHaltTime(TKordavexTime ATime);
    bool Halted() const { return FHalted.load(std::memory_order_acquire); }
    // Called on the loop thread right after each halt (set before the loop starts), so that a
    // thread waiting for the halt sees it at once rather than at its next look.
    void SetOnHalt(std::function<void()> AOnHalt) { FOnHalt = std::move(AOnHalt); }
    // Monotonic clock reading (µs) when the loop halted; 0 before.
    int64_t HaltedAt() const { return FHaltedAt.load(std::memory_order_acquire); }
    // After StopSimulation: waits until the loop thread has ended.
    void WaitForLoopEnd() { FHeartThread->WaitFor(); }
    // Cycles that ended with an error.
    int64_t FailedCycles() const { return FFailedCycles.load(std::memory_order_relaxed); }
    bool SimulationStarted() const { return FSimulationStarted.load(std::memory_order_acquire); }
    // Returns the device type to the standard one. StartSimulation does it unless it was done
    // since the last start (the headless run does it before it loads a scenario).
    void ResetDeviceType();

private:
    void CheckHandshake();
    void ThreadCycle();
    void SetSimState(TSimStates AState);
    // The settings file's "UseLatestFirmware" (section Options): the one place it is read.
    bool UseLatestFirmware() const;

    std::atomic<int64_t> FAcknowledged{0};
    std::shared_ptr<IAutoList> FAutoList;
    std::shared_ptr<IDemoDefi> FDemoDefi;
    std::shared_ptr<IECGContainer> FECGContainer;
    std::shared_ptr<IECGSettings> FECGSettings;
    std::shared_ptr<IElementList> FEM;
    std::atomic<int64_t> FFailedCycles{0};
    std::shared_ptr<ISlaveModule> FSlaveModule;
    std::atomic<bool> FHalted{false};
    std::atomic<int64_t> FHaltedAt{0};
    std::atomic<TKordavexTime> FHaltTime{-1};
    std::function<void()> FOnHalt;
    std::shared_ptr<IExercise> FExercise;
    std::shared_ptr<IHeartRhythm> FHeartRhythm;
    std::shared_ptr<IPaceMaker> FPaceMaker;
    std::unique_ptr<THeartThread> FHeartThread;
    // Hand-shake request: 0 free, 1 a procedure waits or runs, 2 it is done and the caller waits
    // for the loop to take back its acknowledgement.
    std::atomic<int64_t> FRequested{0};
    TCombinedSubjectPtr FResetSubject;
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<TSimState> FStepState; // the same, for the single-step wait
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    std::atomic<bool> FSimulationStarted{false};
    bool FDeviceTypeReset = false;
    TObserverPtr FBoxObserver; // non-owning: the registry owns the model
    // Callers of Synchronize take turns here; the loop never touches it.
    std::mutex FSynchronizeTurn;
};
