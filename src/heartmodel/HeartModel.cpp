#include "HeartModel.h"

#include "core/Subject.h"
#include "interfaces/Amplitude.h"
#include "interfaces/Chances.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/Classroom.h"
#include "interfaces/EMI.h"
#include "interfaces/Impedance.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/Settings.h"
#include "interfaces/Threshold.h"
#include "hardware/LeadImpedanceSending.h"

#include <chrono>
#include <exception>

namespace {
// The model whose Synchronize procedure runs on this thread: a nested call is already between
// two cycles and runs at once.
thread_local const THeartModel* tSynchronizing = nullptr;

class TUnknownCycleError final : public std::exception {
public:
    const char* what() const noexcept override { return "unknown error"; }
};
} // namespace

THeartModel::THeartModel() : FResetSubject(MakeCombinedSubject()) {
    FHeartThread = std::make_unique<THeartThread>([this] { ThreadCycle(); }, [this] { CheckHandshake(); });
}

THeartModel::~THeartModel() {
    FHeartThread->WaitFor();
}

void THeartModel::InitializeInterfaceLinks() {
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FDemoDefi = TKordavexFactory::GetInterface<IDemoDefi>(false);
    FECGContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FECGSettings = TKordavexFactory::GetInterface<IECGSettings>(false);
    FEM = TKordavexFactory::GetInterface<IElementList>(false);
    FExercise = TKordavexFactory::GetInterface<IExercise>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FPaceMaker = TKordavexFactory::GetInterface<IPaceMaker>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FStepState = std::dynamic_pointer_cast<TSimState>(FSimState);
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    FSlaveModule = TKordavexFactory::GetInterface<ISlaveModule>(false);
}

void THeartModel::Initialize() {
    FBoxObserver = TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this));
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Attach(FBoxObserver);
}

void THeartModel::Finalize() {
    // Wakes a paused loop, lets it end its cycle and waits for it.
    FHeartThread->WaitFor();
    if (FKordavexDevice && FBoxObserver) FKordavexDevice->GetOnKordavexChanged()->Detach(FBoxObserver);
    FBoxObserver.reset();
}

void THeartModel::Update(const TGUID& AKind, const TMessagePtr& AData) {
    if (!FKordavexDevice) return;
    // Between two cycles: the heart thread sends the signal through the same adapter.
    if (AKind == nkDeviceMessage) {
        auto M = std::dynamic_pointer_cast<const IDeviceMessage>(AData);
        if (!M) return;
        if (M->DeviceState() == dsOpen)
            Synchronize([&] { SendLeadImpedances(*FKordavexDevice); });
        else
            StopHardware();
    } else if (AKind == nkDHFStatusMessage) {
        auto M = std::dynamic_pointer_cast<const IDHFStatusMessage>(AData);
        if (M && M->ConnectedState() == 1) Synchronize([] { SendShockLeadDefect(); });
    } else if (AKind == nkCalibrationMessage) {
        auto M = std::dynamic_pointer_cast<const ICalibrationMessage>(AData);
        if (M && !M->InCalibration()) Synchronize([&] { SendLeadImpedances(*FKordavexDevice); });
    }
}

void THeartModel::FinalizeInterfaceLinks() {
    FAutoList.reset();
    FDemoDefi.reset();
    FECGContainer.reset();
    FECGSettings.reset();
    FEM.reset();
    FExercise.reset();
    FHeartRhythm.reset();
    FPaceMaker.reset();
    FSimState.reset();
    FStepState.reset();
    FKordavexDevice.reset();
    FSlaveModule.reset();
}

void THeartModel::HeartLoop() {
    try {
        if (FSimState) FSimState->IncSimulationTime();
        // What the adapter box reported since the last cycle (pace pulses, shocks) enters the
        // model first. Then the demo ICD and the demo pacemaker; then the rhythm (an
        // alternating rhythm may change its sub-rhythm now); then exercise; then the ECG settings,
        // the element network (which starts this millisecond's patterns) and the automatic centres;
        // then the ECG container builds the channel record, and the box sends.
        if (FKordavexDevice) FKordavexDevice->Distribute();
        if (FDemoDefi) FDemoDefi->Action();
        if (FPaceMaker) FPaceMaker->Action();
        if (FHeartRhythm) FHeartRhythm->Action();
        if (FExercise) FExercise->Action();
        if (FECGSettings) FECGSettings->Action();
        if (FEM) FEM->QueryAction();
        if (FAutoList) FAutoList->QueryAction();
        if (FECGContainer) FECGContainer->Action();
        if (FKordavexDevice) FKordavexDevice->Action();
        CheckHandshake();
        // A trainee's copy applies the trainer's commands here, one per cycle.
        if (FSlaveModule) FSlaveModule->ProcessRemoteCommands();
    } catch (const std::exception& E) {
        FFailedCycles.fetch_add(1, std::memory_order_relaxed);
        TKordavexFactory::ErrorLog()->Write(*this, E);
    } catch (...) {
        FFailedCycles.fetch_add(1, std::memory_order_relaxed);
        TKordavexFactory::ErrorLog()->Write(*this, TUnknownCycleError());
    }
}

void THeartModel::ThreadCycle() {
    HeartLoop();
    if (FStepState && FStepState->WaitsForStep()) {
        // The clock stands until a step is asked for: sleep instead of running empty cycles.
        // Every change comes through Synchronize, which wakes us; the time limit catches any
        // other.
        FHeartThread->IdleWait(
            [&] { return FRequested.load(std::memory_order_seq_cst) == 1 || !FStepState->WaitsForStep(); },
            std::chrono::milliseconds(100));
        CheckHandshake();
    }
    const TKordavexTime HaltTime = FHaltTime.load(std::memory_order_relaxed);
    if (HaltTime >= 0 && FSimState && FSimState->GetSimulationTime() >= HaltTime) {
        FHeartThread->Pause();
        FHaltedAt.store(std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count(),
                        std::memory_order_release);
        FHalted.store(true, std::memory_order_release);
        if (FOnHalt) FOnHalt();
    }
}

void THeartModel::SetHaltTime(TKordavexTime ATime) {
    FHalted.store(false, std::memory_order_release);
    FHaltedAt.store(0, std::memory_order_release);
    FHaltTime.store(ATime, std::memory_order_relaxed);
}

void THeartModel::CheckHandshake() {
    if (FRequested.load(std::memory_order_seq_cst) != 1) return;
    FAcknowledged.store(1, std::memory_order_seq_cst);
    // Sleeps in the kernel rather than spinning: a real-time loop spinning on the caller's core
    // could keep the caller from ever finishing.
    FRequested.wait(1, std::memory_order_seq_cst);
    FAcknowledged.store(0, std::memory_order_seq_cst);
}

bool THeartModel::Synchronize(const std::function<void()>& AProc) {
    if (!AProc) return false;
    // On the loop thread, or nested in a procedure of ours, we already stand between two cycles.
    if (tSynchronizing == this || FHeartThread->IsLoopThread()) {
        AProc();
        return false;
    }
    // One caller at a time; the others wait for their turn and then run too.
    std::lock_guard Turn(FSynchronizeTurn);
    FRequested.store(1, std::memory_order_seq_cst);
    // A loop idle in single-step mode serves the request at once.
    FHeartThread->Wake();
    // A loop that is parked or ended runs no cycle; one that resumes meanwhile finds the request
    // and waits for it before its next cycle.
    while (FHeartThread->Running() && FAcknowledged.load(std::memory_order_seq_cst) == 0)
        std::this_thread::yield();
    const bool Held = FAcknowledged.load(std::memory_order_seq_cst) != 0;
    std::exception_ptr Error;
    tSynchronizing = this;
    try {
        AProc();
    } catch (...) {
        Error = std::current_exception();
    }
    tSynchronizing = nullptr;
    FRequested.store(2, std::memory_order_seq_cst);
    FRequested.notify_all();
    // Return only once the loop has taken back its acknowledgement: the next caller must never
    // find a stale one and run beside a cycle.
    while (FAcknowledged.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    FRequested.store(0, std::memory_order_seq_cst);
    if (Error) std::rethrow_exception(Error);
    return Held;
}

void THeartModel::SetSimState(TSimStates AState) {
    if (FSimState) Synchronize([&] { FSimState->SetState(AState); });
}

void THeartModel::ResumeSimulation(bool AOpenDevice) {
    SetSimState(ssReal);
    FHeartThread->Resume();
    if (AOpenDevice && FKordavexDevice) FKordavexDevice->Open();
}

void THeartModel::StartHardware() {
    if (!FKordavexDevice) return;
    FKordavexDevice->Close(false);
    FKordavexDevice->SetOpenTarget(UseLatestFirmware() ? otNewFirmware : otOldFirmware, 0);
    FKordavexDevice->Open();
}

bool THeartModel::UseLatestFirmware() const {
    // A desktop run's settings file decides; a run without one takes its default, the newer bank.
    if (IHeartIni* Ini = HeartIni()) return Ini->GetUseLatestFirmware();
    return true;
}

void THeartModel::StopHardware() {
    if (FPaceMaker) Synchronize([&] { FPaceMaker->SetPMOffIfExtern(); });
    if (FKordavexDevice && FKordavexDevice->GetDeviceOpened())
        if (auto HW = std::dynamic_pointer_cast<IHWAdapter>(FKordavexDevice)) HW->SoftReset();
}

void THeartModel::ResetDeviceType() {
    if (auto R = std::dynamic_pointer_cast<IReset>(TKordavexFactory::GetInterface<IDeviceType>(false)))
        Synchronize([&] { R->Reset(); });
    FDeviceTypeReset = true;
}

void THeartModel::StartSimulation() {
    if (!FDeviceTypeReset) ResetDeviceType();
    FDeviceTypeReset = false;
    if (FSimState) Synchronize([&] { FSimState->StartSimulation(); });
    if (FKordavexDevice && FKordavexDevice->GetLockstep()) {
        // In lockstep the box's requests are carried out on the loop thread: posted before the
        // first cycle they take effect at a fixed simulated time, so runs repeat exactly.
        StartHardware();
        ResumeSimulation(false);
        FSimulationStarted.store(true, std::memory_order_release);
        return;
    }
    ResumeSimulation(true);
    FSimulationStarted.store(true, std::memory_order_release);
    StartHardware();
}

void THeartModel::StopSimulation() {
    StopHardware();
    if (FKordavexDevice) FKordavexDevice->Close(false);
    FSimulationStarted.store(false, std::memory_order_release);
    // Asked to end before it is let go, so a paused loop ends without running another cycle.
    FHeartThread->Terminate();
    ResumeSimulation(false);
}

void THeartModel::SuspendSimulation() {
    SetSimState(ssStep);
    FHeartThread->Pause();
    // The loop parks at the start of its next cycle. From inside a procedure (or the loop
    // itself) the loop cannot get there before we return, so only wait from outside.
    if (tSynchronizing != this && !FHeartThread->IsLoopThread()) FHeartThread->WaitUntilIdle();
}

namespace {
template <class I> void ResetComponent() {
    if (auto R = std::dynamic_pointer_cast<IReset>(TKordavexFactory::GetInterface<I>(false))) R->Reset();
}
template <class... I> void ResetComponents() {
    (ResetComponent<I>(), ...);
}
} // namespace

void THeartModel::Reset() {
    // A bundle branch block survives a reset with the devices that treat it.
    auto Block = TKordavexFactory::GetInterface<IHeartBlock>(false);
    const bool LBBB = Block && Block->GetLBBB();
    const bool RBBB = Block && Block->GetRBBB();
    // The scenario components reset in their fixed order (each skipped while not registered);
    // the device components join before exercise as they exist.
    ResetComponents<IImpedanceATip, IImpedanceARing, IImpedanceRVTip, IImpedanceRVRing, IImpedanceLVTip,
                    IImpedanceLVRing2, IImpedanceLVRing3, IImpedanceLVRing4, IImpedanceCAN,
                    IImpedanceDefectICD>();
    ResetComponents<IThresholdATip, IThresholdRVTip, IThresholdATipTemp, IThresholdRVTipTemp,
                    IThresholdSelectiveCSP, IThresholdNonSelectiveCSP, IThresholdIS4, IThresholdICDAtrial,
                    IThresholdICDVentricular>();
    ResetComponents<IAtrialPulseWidth, IRightVentricularPulseWidth, ILeftVentricularPulseWidth,
                    ICSPPulseWidth, IPNSThresholdIS4>();
    ResetComponents<IAmplitudeATip, IAmplitudeAFibrillationTip, IAmplitudeRVTip, IAmplitudeRVRing,
                    IAmplitudeLVTip, IAmplitudeLVRing2, IAmplitudeLVRing3, IAmplitudeLVRing4, IAmplitudeDefRV,
                    IAmplitudeDefSVC, IAmplitudeSICDPrimary, IAmplitudeSICDSecondary, ICSPPWaveAmplitude,
                    ICSPConductionSystemAmplitude, ICSPQRSAmplitude>();
    ResetComponents<IEMIATip, IEMIARing, IEMIRVTip, IEMIRVRing, IEMILVTip, IEMILVRing2, IEMILVRing3,
                    IEMILVRing4, IEMIRVcoil, IEMISVCcoil>();
    ResetComponent<IECGContainer>();
    ResetComponent<IECGSettings>();
    ResetComponent<IElementListSettings>();
    ResetComponent<IElementList>();
    ResetComponent<IAutoList>();
    ResetComponent<IPaceMaker>();
    ResetComponent<IDemoDefi>();
    ResetComponents<IATPChances, IInductionChances>();
    ResetComponent<IExercise>();
    ResetComponent<IHeartBlock>();
    ResetComponent<IPatternManager>();
    // Again: the block manager's reset re-times the network the demo pacemaker programs.
    ResetComponent<IPaceMaker>();
    ResetComponent<IHeartRhythm>();
    // Without a device type component the implant is a standard one.
    auto DeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    if (Block && DeviceType && KeepsBundleBranchBlock(DeviceType->GetValue())) {
        Block->SetLBBB(LBBB);
        Block->SetRBBB(RBBB);
    }
    FResetSubject->Notify(nkHeartModelReset);
}
