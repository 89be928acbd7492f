#pragma once
// The tools library of the macros: Wait, Message, Input, SimulationTime, MaxDelay, ten
// stopwatches and ten timers in simulation time, and the records of the last sense, pace and
// shock events.
#include "MacroModule.h"
#include "SeqRecord.h"
#include "interfaces/Macro.h"
#include "interfaces/Subject.h"
#include "interfaces/Types.h"

#include <array>
#include <atomic>
#include <memory>

struct ISimState;
struct IElementList;
struct IHeartModel;
struct IKordavexDevice;

// Simulation time for stopwatches and timers, and a counter that a model reset raises: each
// stopwatch and timer resets itself when it sees a new count (the reset arrives on another
// thread than the macro's).
struct TMacroClock {
    std::function<TKordavexTime()> Now;
    std::atomic<uint32_t> ResetCount{0};
};

class TMacroStopWatch final : public TScriptObject {
public:
    explicit TMacroStopWatch(TMacroClock& AClock) : FClock(AClock), FSeenReset(AClock.ResetCount.load()) {}
    int64_t Elapsed();
    bool IsRunning();
    void Reset();
    void Start();
    void Stop();

private:
    TMacroClock& FClock;
    uint32_t FSeenReset;
    int64_t FElapsed = 0;
    TKordavexTime FStart = 0;
    bool FRunning = false;
    void Sync();
};

class TMacroTimer final : public TScriptObject {
public:
    explicit TMacroTimer(TMacroClock& AClock) : FClock(AClock), FSeenReset(AClock.ResetCount.load()) {}
    int64_t Interval();
    // Only while stopped; a negative value counts as its absolute value.
    void SetInterval(int64_t AValue);
    bool Expired() { return Remaining() < 1; }
    int64_t Remaining();
    void Reset();
    void Start();
    void Stop();

private:
    TMacroClock& FClock;
    uint32_t FSeenReset;
    int64_t FInterval = 0;
    int64_t FElapsed = 0;
    TKordavexTime FStart = 0;
    bool FRunning = false;
    void Sync();
};

// One event record; which fields matter depends on the kind (sense, pace, shock).
struct TMacroEventData {
    TKordavexTime EventTime = 0;
    double Voltage = 0;
    double PulseWidth = 0;
    float Energy = 0;
    int32_t BeatToBeat = 0;
    int32_t Anode = 0;
    int32_t Cathode = 0;
    int32_t ShockType = 0;
    int32_t Polarity = 0;
    bool Active = false;
};

class TMacroEvent final : public TScriptObject {
public:
    TSeqRecord<TMacroEventData> Record;
    void Clear() { Record.Store(TMacroEventData{}); }
};

enum TMacroEventKind {
    mekAtrialSense,
    mekRightVentricularSense,
    mekLeftVentricularSense,
    mekAtrialPace,
    mekRightVentricularPace,
    mekLeftVentricularPace,
    mekDefi
};

// The macro routine VirtualBoxFault: "unplug", "replug", "dropacks" (AValue acknowledgements, 0: 4),
// "malformed" or "malformed:KIND" (all four kinds or one), "refuseflips" (AValue flips, 0: 1).
// Raises a script error for an unknown fault or when no virtual box is in use.
void ApplyVirtualBoxFault(const std::string& AFault, int AValue);

class TKordavexMacrosToolsLib final : public TKordavexMacrosRTTIModule {
public:
    explicit TKordavexMacrosToolsLib(TScript& AScript);
    ~TKordavexMacrosToolsLib() override;

    void SetInputFunc(TInputFunc AInputFunc) { FInputFunc = std::move(AInputFunc); }
    // Waits ATimeToWait ms (or while paused) unless terminated, processing the main thread's
    // pending work; a pause ends the wait as soon as it is lifted.
    void CallWait(int ATimeToWait);
    // Tests: simulation time without a simulator.
    void SetTimeSource(std::function<TKordavexTime()> ANow) { FClock.Now = std::move(ANow); }

    void BeforeExecution() override;
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // Event inputs, from the observed subjects (any thread; never blocks).
    void SenseEvent(TMacroEventKind AKind, int ABeatToBeat, TKordavexTime AEventTime);
    // Hardware channels 0..9; the cathode chooses the record (2 atrial, 4 right, 6..9 left).
    void PaceEvent(int ACathodeChannel, int AAnodeChannel, double AVoltage, double APulseWidth,
                   TKordavexTime AEventTime);
    void ShockEvent(double AEnergy, const std::string& APolarity, int ADeviceShockType,
                    TKordavexTime AEventTime);
    void TimeDelay(double AMaxTimeDelay);
    void ModelReset();
    // Everything the observer receives: element network activations, the clock's lag reports,
    // the model's reset and the adapter box's pace pulse and shock messages.
    void Update(const TGUID& AKind, const TMessagePtr& AMessage);

    TMacroEvent& Event(TMacroEventKind AKind) { return *FEvents[AKind]; }
    TMacroStopWatch& StopWatch(int AIdx) { return *FStopWatches[size_t(AIdx)]; }
    TMacroTimer& Timer(int AIdx) { return *FTimers[size_t(AIdx)]; }

private:
    TMacroClock FClock;
    std::array<std::shared_ptr<TMacroStopWatch>, 10> FStopWatches;
    std::array<std::shared_ptr<TMacroTimer>, 10> FTimers;
    std::array<std::shared_ptr<TMacroEvent>, 7> FEvents;
    std::atomic<double> FMaxDelay{0};
    TInputFunc FInputFunc;
    std::shared_ptr<ISimState> FSimState;
    std::shared_ptr<IElementList> FElementList;
    std::shared_ptr<IHeartModel> FHeartModel;
    std::shared_ptr<IKordavexDevice> FKordavexDevice;
    TObserverPtr FObserver;

    void RegisterClasses();
    void RegisterRoutines();
};
