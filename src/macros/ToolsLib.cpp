/*
 * Gives macros timing and heart-event tools: ten stopwatches and ten timers on simulation time,
 * event objects holding the last sense, pace and shock seen, and routines for waiting, messages,
 * input, the simulation time, virtual-box faults and the largest reported delay. The stopwatches
 * and timers share FClock. Its Now reads the simulation state, and its ResetCount, raised by
 * ModelReset, makes each of them zero itself on its next call. Initialize attaches one observer to
 * the links that InitializeInterfaceLinks found, and Update routes their messages to the event
 * writers, which run on the publishing thread while macros read consistent copies. Finalize
 * detaches through the same links, so it must run before FinalizeInterfaceLinks clears them.
 */
#include "ToolsLib.h"

#include "core/Factory.h"
#include "core/HeartModelMessages.h"
#include "core/MainThread.h"
#include "core/Subject.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/CypressDeviceWrapper.h"
#include "interfaces/ElementList.h"
#include "interfaces/HeartModel.h"
#include "interfaces/KordavexDevice.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"
#include "interfaces/VirtualAdapterBox.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace {

// Hardware channel 0..9 as a TPacemakerChannel ordinal.
int32_t ChannelOrdinal(int AChannel) {
    // Maps channels 0..9 to 1..10, so channel 4 becomes 5. Channel 10, the can, and anything else
    // give pcUnknown.
    return AChannel >= 0 && AChannel <= 9 ? AChannel + 1 : pcUnknown;
}

} // namespace

// ---- stopwatch and timer

void TMacroStopWatch::Sync() {
    // The acquire load pairs with the acq_rel increment in ModelReset. When a new reset is seen,
    // the watch drops its elapsed time and stops, so ModelReset zeroes every watch without
    // touching any of them.
    uint32_t R = FClock.ResetCount.load(std::memory_order_acquire);
    if (R != FSeenReset) {
        FSeenReset = R;
        FElapsed = 0;
        FRunning = false;
    }
}

int64_t TMacroStopWatch::Elapsed() {
    Sync();
    // Adds the running span to the banked total. Started at 100, stopped at 250, restarted at 400
    // and read at 450 gives 150 + 50 = 200.
    return FElapsed + (FRunning ? FClock.Now() - FStart : 0);
}

bool TMacroStopWatch::IsRunning() {
    Sync();
    return FRunning;
}

void TMacroStopWatch::Reset() {
    Sync();
    FElapsed = 0;
    FRunning = false;
}

void TMacroStopWatch::Start() {
    Sync();
    // Starting a watch that is already running keeps its first start time.
    if (FRunning) return;
    FStart = FClock.Now();
    FRunning = true;
}

void TMacroStopWatch::Stop() {
    Sync();
    if (!FRunning) return;
    // Banks the running span, so a later Start continues the same total.
    FElapsed += FClock.Now() - FStart;
    FRunning = false;
}

void TMacroTimer::Sync() {
    uint32_t R = FClock.ResetCount.load(std::memory_order_acquire);
    if (R != FSeenReset) {
        FSeenReset = R;
        FElapsed = 0;
        FRunning = false;
    }
}

int64_t TMacroTimer::Interval() {
    Sync();
    return FInterval;
}

void TMacroTimer::SetInterval(int64_t AValue) {
    Sync();
    // The interval can change only while the timer is stopped, and a negative value is stored as
    // its magnitude: -500 becomes 500.
    if (!FRunning) FInterval = AValue < 0 ? -AValue : AValue;
}

int64_t TMacroTimer::Remaining() {
    Sync();
    TKordavexTime Now = FClock.Now();
    // Time left is the interval minus banked and running time. With interval 1000, 300 banked,
    // running since 200 and now 600, that gives 1000 - 300 - 400 = 300.
    int64_t R = FInterval - FElapsed - (FRunning ? Now - FStart : 0);
    // Once no time is left the timer stops itself and banks the span, so Start sees it as
    // finished; the result never goes below 0.
    if (R <= 0) {
        if (FRunning) {
            FElapsed += Now - FStart;
            FRunning = false;
        }
        return 0;
    }
    return R;
}

void TMacroTimer::Reset() {
    Sync();
    FElapsed = 0;
    FRunning = false;
}

void TMacroTimer::Start() {
    Sync();
    // An expired timer cannot restart until Reset clears FElapsed, and starting a running timer
    // keeps its start time.
    if (FRunning || FElapsed >= FInterval) return;
    FStart = FClock.Now();
    FRunning = true;
}

void TMacroTimer::Stop() {
    Sync();
    if (!FRunning) return;
    FElapsed += FClock.Now() - FStart;
    FRunning = false;
}

// ---- the library

TKordavexMacrosToolsLib::TKordavexMacrosToolsLib(TScript& AScript) : TKordavexMacrosRTTIModule(AScript) {
    // Without a simulation state the clock reads 0, so watches and timers stand still.
    FClock.Now = [this]() -> TKordavexTime { return FSimState ? FSimState->GetSimulationTime() : 0; };
    // The objects are created once and handed to the script by AddObject, so macros see the same
    // instances across runs.
    for (auto& S : FStopWatches)
        S = std::make_shared<TMacroStopWatch>(FClock);
    for (auto& T : FTimers)
        T = std::make_shared<TMacroTimer>(FClock);
    for (auto& E : FEvents)
        E = std::make_shared<TMacroEvent>();
    RegisterClasses();
    RegisterRoutines();
}

// Detaches the observer, so no message reaches a destroyed library.
TKordavexMacrosToolsLib::~TKordavexMacrosToolsLib() {
    Finalize();
}

// Each method casts C.Instance back to a C++ type. That cast holds only because every object below
// is registered under the script class matching its C++ type.
void TKordavexMacrosToolsLib::RegisterClasses() {
    FScript.AddClass("TBaseMacro", "");
    TScriptClass& SW = FScript.AddClass("TMacroStopWatch", "TBaseMacro");
    auto Watch = [](TScriptCall& C) -> TMacroStopWatch& {
        return *static_cast<TMacroStopWatch*>(C.Instance);
    };
    SW.AddMethod("function Elapsed: Int64", [=](TScriptCall& C) { return TScriptValue(Watch(C).Elapsed()); });
    SW.AddMethod("function IsRunning: Boolean",
                 [=](TScriptCall& C) { return TScriptValue(Watch(C).IsRunning()); });
    SW.AddMethod("procedure Reset", [=](TScriptCall& C) { return Watch(C).Reset(), TScriptValue(); });
    SW.AddMethod("procedure Start", [=](TScriptCall& C) { return Watch(C).Start(), TScriptValue(); });
    SW.AddMethod("procedure Stop", [=](TScriptCall& C) { return Watch(C).Stop(), TScriptValue(); });

    TScriptClass& TM = FScript.AddClass("TMacroTimer", "TBaseMacro");
    auto Timer = [](TScriptCall& C) -> TMacroTimer& { return *static_cast<TMacroTimer*>(C.Instance); };
    TM.AddProperty(
        "Interval", "Int64",
        [](TScriptObject& O) { return TScriptValue(static_cast<TMacroTimer&>(O).Interval()); },
        [](TScriptObject& O, const TScriptValue& V) {
            static_cast<TMacroTimer&>(O).SetInterval(V.AsInt64());
        });
    TM.AddMethod("function Expired: Boolean",
                 [=](TScriptCall& C) { return TScriptValue(Timer(C).Expired()); });
    TM.AddMethod("function Remaining: Int64",
                 [=](TScriptCall& C) { return TScriptValue(Timer(C).Remaining()); });
    TM.AddMethod("procedure Reset", [=](TScriptCall& C) { return Timer(C).Reset(), TScriptValue(); });
    TM.AddMethod("procedure Start", [=](TScriptCall& C) { return Timer(C).Start(), TScriptValue(); });
    TM.AddMethod("procedure Stop", [=](TScriptCall& C) { return Timer(C).Stop(), TScriptValue(); });

    // Each property reads one consistent copy of the record.
    auto Field = [](auto AGet) {
        return [AGet](TScriptObject& O) {
            return TScriptValue(AGet(static_cast<TMacroEvent&>(O).Record.Load()));
        };
    };
    TScriptClass& Ev = FScript.AddClass("TMacroEvent", "TBaseMacro");
    Ev.AddProperty("Active", "Boolean", Field([](const TMacroEventData& D) { return D.Active; }));
    Ev.AddProperty("EventTime", "Int64",
                   Field([](const TMacroEventData& D) { return int64_t(D.EventTime); }));
    Ev.AddMethod("procedure Clear", [](TScriptCall& C) {
        static_cast<TMacroEvent*>(C.Instance)->Clear();
        return TScriptValue();
    });
    TScriptClass& Sense = FScript.AddClass("TMacroSenseEvent", "TMacroEvent");
    Sense.AddProperty("BeatToBeat", "Integer", Field([](const TMacroEventData& D) { return D.BeatToBeat; }));
    TScriptClass& Pace = FScript.AddClass("TMacroPaceEvent", "TMacroEvent");
    Pace.AddProperty("Anode", "Integer", Field([](const TMacroEventData& D) { return D.Anode; }));
    Pace.AddProperty("Cathode", "Integer", Field([](const TMacroEventData& D) { return D.Cathode; }));
    Pace.AddProperty("PulseWidth", "Double", Field([](const TMacroEventData& D) { return D.PulseWidth; }));
    Pace.AddProperty("Voltage", "Double", Field([](const TMacroEventData& D) { return D.Voltage; }));
    TScriptClass& Defi = FScript.AddClass("TMacroDefiEvent", "TMacroEvent");
    Defi.AddProperty("ShockType", "Integer", Field([](const TMacroEventData& D) { return D.ShockType; }));
    // Energy is stored as a float and widened to double for the Single property.
    Defi.AddProperty("Energy", "Single", Field([](const TMacroEventData& D) { return double(D.Energy); }));
    Defi.AddProperty("Polarity", "Integer", Field([](const TMacroEventData& D) { return D.Polarity; }));
    // These per-chamber classes add no members; they give each event object its own type name.
    for (const char* C :
         {"TMacroAtrialSenseEvent", "TMacroRightVentricularSenseEvent", "TMacroLeftVentricularSenseEvent"})
        FScript.AddClass(C, "TMacroSenseEvent");
    for (const char* C :
         {"TMacroAtrialPaceEvent", "TMacroRightVentricularPaceEvent", "TMacroLeftVentricularPaceEvent"})
        FScript.AddClass(C, "TMacroPaceEvent");

    // StopWatch0..StopWatch9 and Timer0..Timer9 use the same index into the fixed arrays.
    for (int I = 0; I < 10; ++I) {
        FScript.AddObject("StopWatch" + std::to_string(I), FStopWatches[size_t(I)], "TMacroStopWatch");
        FScript.AddObject("Timer" + std::to_string(I), FTimers[size_t(I)], "TMacroTimer");
    }
    static const std::pair<const char*, const char*> Objects[] = {
        {"AtrialSenseEvent", "TMacroAtrialSenseEvent"},
        {"RightVentricularSenseEvent", "TMacroRightVentricularSenseEvent"},
        {"LeftVentricularSenseEvent", "TMacroLeftVentricularSenseEvent"},
        {"AtrialPaceEvent", "TMacroAtrialPaceEvent"},
        {"RightVentricularPaceEvent", "TMacroRightVentricularPaceEvent"},
        {"LeftVentricularPaceEvent", "TMacroLeftVentricularPaceEvent"},
        {"DefiEvent", "TMacroDefiEvent"}};
    // Pairing FEvents[I] with Objects[I] ties each script name to the event at index I, the same
    // index that SenseEvent, PaceEvent and ShockEvent write through their event kinds.
    for (size_t I = 0; I < FEvents.size(); ++I)
        FScript.AddObject(Objects[I].first, FEvents[I], Objects[I].second);
}

// Parses "name" or "name:kind" case-insensitively against the fault and malformed-kind name
// tables, so "Malformed:EEPROM" is accepted; a kind is allowed only after malformed. For
// malformed, the value sent is the kind's table index, or -1 without a kind; other faults pass
// AValue unchanged. It raises when the run has no virtual adapter box.
void ApplyVirtualBoxFault(const std::string& AFault, int AValue) {
    std::string Name = AFault, Kind;
    for (char& Ch : Name)
        Ch = char(std::tolower(static_cast<unsigned char>(Ch)));
    if (const size_t Colon = Name.find(':'); Colon != std::string::npos) {
        Kind = Name.substr(Colon + 1);
        Name.erase(Colon);
    }
    const auto F = std::find(std::begin(KVirtualBoxFaultNames), std::end(KVirtualBoxFaultNames), Name);
    const auto K = std::find(std::begin(KMalformedKindNames), std::end(KMalformedKindNames), Kind);
    if (F == std::end(KVirtualBoxFaultNames) || (!Kind.empty() && (*F != "malformed" || K == std::end(KMalformedKindNames))))
        throw EScriptError("Unknown virtual box fault: " + AFault +
                           " (unplug, replug, dropacks, malformed[:shortlen|unknown|eeprom|zerolength], refuseflips)");
    auto Setting = std::dynamic_pointer_cast<IUSBBackendSetting>(
        TKordavexFactory::GetInterface<ICypressDeviceWrapper>(false));
    auto Box = Setting ? Setting->GetVirtualBox() : nullptr;
    if (!Box) throw EScriptError("There is no virtual adapter box: the run uses none or the USB box");
    // The fault value is the index found in KVirtualBoxFaultNames, so the enum order follows that
    // table.
    const auto Fault = TVirtualBoxFaultKind(F - std::begin(KVirtualBoxFaultNames));
    if (Fault == vfMalformed) AValue = Kind.empty() ? -1 : int(K - std::begin(KMalformedKindNames));
    Box->Fault(Fault, AValue);
}

void TKordavexMacrosToolsLib::RegisterRoutines() {
    const std::string Cat = "System";
    FScript.AddMethod(
        "procedure Wait(TimeToWait: Integer)",
        [this](TScriptCall& C) {
            // Every statement costs 1 ms already.
            int T = C.Args[0].AsInteger();
            // Counting that 1 ms, Wait(1) or less waits no further and Wait(10) waits 9 ms more.
            if (T - 1 > 0) CallWait(T - 1);
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "procedure Message(Text: String)",
        [this](TScriptCall& C) {
            // ModelReset sends the same message type with an empty text and true.
            Notify(nkMacroTextMessage, std::make_shared<const TMacroMessage>(C.Args[0].Text(), false));
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "function Input(Caption: String): string",
        [this](TScriptCall& C) {
            // Without an input callback, Input returns '' at once.
            return TScriptValue(FInputFunc ? FInputFunc(C.Args[0].Text()) : std::string());
        },
        Cat);
    FScript.AddMethod(
        "function SimulationTime: Int64", [this](TScriptCall&) { return TScriptValue::Int64(FClock.Now()); },
        Cat);
    // The virtual box's faults, as the headless program's --box options name them.
    FScript.AddMethod(
        "procedure VirtualBoxFault(Fault: String; Value: Integer = 0)",
        [](TScriptCall& C) {
            // Value defaults to 0 when the script leaves it out.
            ApplyVirtualBoxFault(C.Args[0].Text(), C.Args.size() > 1 ? int(C.Args[1].AsInteger()) : 0);
            return TScriptValue();
        },
        Cat);
    FScript.AddMethod(
        "function MaxDelay: Double",
        [this](TScriptCall&) { return TScriptValue(FMaxDelay.exchange(0, std::memory_order_relaxed)); }, Cat);
}

// Waits on the steady clock, not on simulation time, and returns early once the script is
// terminated. While paused, the deadline moves back to the clock's epoch.
void TKordavexMacrosToolsLib::CallWait(int ATimeToWait) {
    using namespace std::chrono;
    if (Terminated()) return;
    auto Deadline = steady_clock::now() + microseconds(int64_t(ATimeToWait) * 1000);
    const auto& Dispatcher = MainThreadDispatcher();
    for (;;) {
        bool IsPaused = Paused();
        if (Terminated()) return;
        auto Now = steady_clock::now();
        if (IsPaused)
            Deadline = steady_clock::time_point{}; // a resume ends the wait at once
        else if (Now >= Deadline)
            return;
        // On the main thread, work queued to the dispatcher is processed on each round, so a
        // waiting macro does not hold it up.
        if (Dispatcher && Dispatcher->IsMainThread()) Dispatcher->ProcessPending();
        // Never a busy wait: a short rest sleeps to the deadline itself, so a macro that runs
        // statement after statement costs a sleeping thread, not a core.
        if (IsPaused || Deadline - Now > microseconds(1800))
            std::this_thread::sleep_for(milliseconds(1));
        else
            std::this_thread::sleep_until(Deadline);
    }
}

void TKordavexMacrosToolsLib::SenseEvent(TMacroEventKind AKind, int ABeatToBeat, TKordavexTime AEventTime) {
    // Beat-to-beat values below 1 are ignored, and the previous record stays in place.
    if (ABeatToBeat < 1) return;
    // Modify applies the whole change as one update, which is what lets each property read one
    // consistent copy.
    FEvents[AKind]->Record.Modify([&](TMacroEventData& D) {
        D.BeatToBeat = ABeatToBeat;
        D.EventTime = AEventTime;
        D.Active = true;
    });
}

void TKordavexMacrosToolsLib::PaceEvent(int ACathodeChannel, int AAnodeChannel, double AVoltage,
                                        double APulseWidth, TKordavexTime AEventTime) {
    TMacroEventKind Kind;
    // Cathode 2 is atrial, 4 right ventricular and 6..9 left ventricular; any other cathode
    // records no event.
    if (ACathodeChannel == 2)
        Kind = mekAtrialPace;
    else if (ACathodeChannel == 4)
        Kind = mekRightVentricularPace;
    else if (ACathodeChannel >= 6 && ACathodeChannel <= 9)
        Kind = mekLeftVentricularPace;
    else
        return;
    FEvents[Kind]->Record.Modify([&](TMacroEventData& D) {
        D.Voltage = AVoltage;
        D.PulseWidth = APulseWidth;
        D.EventTime = AEventTime;
        D.Cathode = ChannelOrdinal(ACathodeChannel);
        D.Anode = ChannelOrdinal(AAnodeChannel);
        D.Active = true;
    });
}

void TKordavexMacrosToolsLib::ShockEvent(double AEnergy, const std::string& APolarity, int ADeviceShockType,
                                         TKordavexTime AEventTime) {
    FEvents[mekDefi]->Record.Modify([&](TMacroEventData& D) {
        D.Energy = float(AEnergy);
        // "+" and "-" map to spPlus and spMinus; anything else maps to spUnknown.
        D.Polarity = APolarity == "+" ? spPlus : APolarity == "-" ? spMinus : spUnknown;
        // Device shock types 1, 2, 3 and 6 have script equivalents; every other type becomes
        // stUnknown.
        switch (ADeviceShockType) {
        case 1:
            D.ShockType = stRV_SVC;
            break;
        case 2:
            D.ShockType = stRV_Can;
            break;
        case 3:
            D.ShockType = stRV_CanSVC;
            break;
        case 6:
            D.ShockType = stRVSVC_CAN;
            break;
        default:
            D.ShockType = stUnknown;
            break;
        }
        D.EventTime = AEventTime;
        D.Active = true;
    });
}

void TKordavexMacrosToolsLib::TimeDelay(double AMaxTimeDelay) {
    double Old = FMaxDelay.load(std::memory_order_relaxed);
    // Stores a maximum without a lock. compare_exchange_weak reloads Old on failure, so the loop
    // ends once the stored value is at least AMaxTimeDelay, even after spurious failures.
    while (AMaxTimeDelay > Old &&
           !FMaxDelay.compare_exchange_weak(Old, AMaxTimeDelay, std::memory_order_relaxed)) {
    }
}

void TKordavexMacrosToolsLib::ModelReset() {
    // Clears the events, then bumps ResetCount so watches and timers zero themselves on their next
    // call, then sends an empty message flagged true.
    for (auto& E : FEvents)
        E->Clear();
    FClock.ResetCount.fetch_add(1, std::memory_order_acq_rel);
    Notify(nkMacroTextMessage, std::make_shared<const TMacroMessage>(std::string(), true));
}

void TKordavexMacrosToolsLib::BeforeExecution() {
    // Each run starts with no recorded delay and with reset events, watches and timers.
    FMaxDelay.store(0, std::memory_order_relaxed);
    ModelReset();
}

void TKordavexMacrosToolsLib::Update(const TGUID& AKind, const TMessagePtr& AMessage) {
    // Dispatches by message kind. A message that is not of the expected interface is dropped
    // silently.
    if (AKind == nkHeartModelReset) return ModelReset();
    if (AKind == nkPacePulseMessage) {
        // The negative origin is the cathode; the positive destination the anode (10: the can).
        if (auto* M = dynamic_cast<const IPacePulseMessage*>(AMessage.get()))
            PaceEvent(M->NegativeOrigin1(), M->PositiveDestination(), M->Voltage(), M->PulseWidth(),
                      M->KordavexCreationTime());
        return;
    }
    if (AKind == nkShockMessage) {
        if (auto* M = dynamic_cast<const IShockMessage*>(AMessage.get()))
            ShockEvent(M->TotalEnergy(), std::string(1, M->ShockPolarity()), M->ShockType(),
                       M->KordavexCreationTime());
        return;
    }
    if (AKind == nkTimeDelay) {
        if (auto* M = dynamic_cast<const ITimeDelayMessage*>(AMessage.get())) TimeDelay(M->MaxTimeDelay());
        return;
    }
    // Only the three chamber events remain; other kinds are ignored.
    TMacroEventKind Kind;
    if (AKind == nkAtrialEvent)
        Kind = mekAtrialSense;
    else if (AKind == nkRightVentricularEvent)
        Kind = mekRightVentricularSense;
    else if (AKind == nkLeftVentricularEvent)
        Kind = mekLeftVentricularSense;
    else
        return;
    if (auto* M = dynamic_cast<const IEventMessage*>(AMessage.get()))
        SenseEvent(Kind, M->BeatToBeat(), M->EventTime());
}

void TKordavexMacrosToolsLib::InitializeInterfaceLinks() {
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FHeartModel = TKordavexFactory::GetInterface<IHeartModel>(false);
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
}

void TKordavexMacrosToolsLib::Initialize() {
    // Synchronous: records are written on the publishing thread (the heart loop, or the heart
    // thread's distribution of the adapter box's packets) without a hand-off; they only copy a
    // few words.
    FObserver = MakeObserver([this](const TGUID& K, const TMessagePtr& M) { Update(K, M); });
    // Each link is optional, and a missing link is simply not observed.
    if (FSimState) FSimState->GetOnSimulatorStateChanged()->Attach(FObserver);
    if (FElementList) FElementList->GetOnElementListChanged()->Attach(FObserver);
    if (FHeartModel) FHeartModel->GetOnRequireReset()->Attach(FObserver);
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Attach(FObserver);
}

void TKordavexMacrosToolsLib::Finalize() {
    // The destructor calls Finalize too; the null check makes a second call do nothing.
    if (!FObserver) return;
    if (FSimState) FSimState->GetOnSimulatorStateChanged()->Detach(FObserver);
    if (FElementList) FElementList->GetOnElementListChanged()->Detach(FObserver);
    if (FHeartModel) FHeartModel->GetOnRequireReset()->Detach(FObserver);
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Detach(FObserver);
    // After the reset, no source holds the observer and Update cannot be called through it.
    FObserver.reset();
}

void TKordavexMacrosToolsLib::FinalizeInterfaceLinks() {
    // Cleared after Finalize detached through them; clearing them first would leave the observer
    // attached.
    FSimState.reset();
    FElementList.reset();
    FHeartModel.reset();
    FKordavexDevice.reset();
}
