/*
 * Keeps the demo pacemaker's mode in an atomic, with one TPaceMakerType object that runs it.
 * SetMode stops and drops the old object, then creates and starts the new one and publishes its
 * label. Update, on the box's thread, only stores the box's device messages. Action, on the next
 * loop cycle, applies them and ends a 50 Hz burst once CBurstDuration has passed. The rate and
 * delay accessors forward to the automatic and element lists and use fixed defaults when a list is
 * missing. The observer is attached in Initialize and detached in Finalize.
 */
#include "PaceMaker.h"

#include "core/HeartModelMessages.h"
#include "core/Subject.h"
#include "interfaces/DeviceMessages.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>

namespace {
// The demo centres' limits and initial values when the automatic centres are missing.
constexpr int CAVInit = 200;
// Rounds to the nearest integer under the current rounding mode; in the default mode halves go to
// the even neighbour, so 72.5 gives 72 and 73.5 gives 74.
int RoundRate(double AValue) {
    return int(std::nearbyint(AValue));
}
} // namespace

TPaceMaker::TPaceMaker() : FOnPacemakerChanged(MakeCombinedSubject()) {}

TPaceMaker::~TPaceMaker() = default;

TKordavexTime TPaceMaker::Now() const {
    // Without a simulation state every time is 0, so Action never ends a burst, since 0 is not
    // above 0 + 5100.
    return FSimState ? FSimState->GetSimulationTime() : 0;
}

// --- mode ---

bool TPaceMaker::IsFixedRate() const {
    // These three modes take the V00 rate limit and pass FixedRate to the rate setter.
    const TPacemakerMode M = GetMode();
    return M == pmA00 || M == pmV00 || M == pmD00;
}

void TPaceMaker::Publish(const std::string& ADescription, bool AIsExtern) {
    FOnPacemakerChanged->Notify(nkPacemakerChanged,
                                std::make_shared<const TPacemakerMessage>(ADescription, AIsExtern));
}

void TPaceMaker::SwitchOff() {
    // The mode reads as off to other threads before the type object is stopped; with no type
    // object nothing is published.
    FPacemakerMode.store(pmOff, std::memory_order_release);
    if (!FPaceMakerType) return;
    // Dropped only after it has stopped and said so: the stop must not see a half-gone object.
    FPaceMakerType->Stop();
    Publish("", false);
    FPaceMakerType.reset();
}

void TPaceMaker::SetMode(TPacemakerMode AValue) {
    // For modes other than the bursts this only moves the start time, which in this file nothing
    // but the burst check in Action reads.
    if (AValue == GetMode()) {
        // Choosing a burst again while it runs restarts its time.
        FPaceMakerStart = Now();
        return;
    }
    SwitchOff();
    // pmExtern is taken only while the box is open; otherwise the request becomes pmOff, for which
    // Create returns no object and nothing new is published.
    if (AValue == pmExtern && !GetDeviceIsOpen()) AValue = pmOff;
    FPacemakerMode.store(AValue, std::memory_order_release);
    FPaceMakerType = TPaceMakerType::Create(AValue, *this);
    if (FPaceMakerType) {
        FPaceMakerType->Start();
        Publish(FPaceMakerType->GetDescription(), AValue == pmExtern);
    }
    // Stored after Start, so the burst duration counts from the moment the burst runs.
    FPaceMakerStart = Now();
}

void TPaceMaker::SetModeIntValue(int AValue) {
    // Only the ordinals 0 through pmDDD0V's own reach SetMode; a value such as -1 is dropped.
    if (AValue >= 0 && AValue <= int(pmDDD0V)) SetMode(TPacemakerMode(AValue));
}

void TPaceMaker::Action() {
    // Device changes noted on the box's thread are applied here on the loop thread, before the
    // burst check.
    if (FDeviceStateChanged.load(std::memory_order_relaxed)) ApplyDeviceState();
    const TPacemakerMode M = GetMode();
    // Example: a burst set at time 1000 is switched off on the first cycle after time 6100.
    if ((M == pmHz50A || M == pmHz50V) && Now() > FPaceMakerStart + CBurstDuration) SwitchOff();
}

void TPaceMaker::SetPMOffIfExtern() {
    if (GetMode() == pmExtern) SwitchOff();
}

void TPaceMaker::RestoreExternPMMode() {
    if (GetDeviceIsOpen() && GetMode() == pmOff) SetMode(pmExtern);
}

void TPaceMaker::Reset() {
    // The mode is ended only when its ordinal is above pmOff's. The delays return to their initial
    // values either way, and setting the RV-LV offset also reprograms the network.
    if (int(GetMode()) > int(pmOff)) SwitchOff();
    SetStimulationAVDelay(CAVInit);
    SetStimulationRLDelay(CRLDelayInit);
}

// --- adapter box ---

void TPaceMaker::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    // Ignores every other notification kind and any payload that is not a device message.
    if (AGuid != nkDeviceMessage) return;
    auto Message = std::dynamic_pointer_cast<const IDeviceMessage>(AData);
    if (!Message) return;
    // The box's thread: the mode changes on the next loop cycle, never beside one.
    FDeviceIsOpen.store(Message->DeviceState() == dsOpen, std::memory_order_release);
    FDeviceStateChanged.store(true, std::memory_order_release);
}

void TPaceMaker::ApplyDeviceState() {
    // The flag is cleared before the state is read, so a message that arrives meanwhile sets it
    // again and is handled on the next cycle.
    FDeviceStateChanged.store(false, std::memory_order_relaxed);
    // Open: pmExtern starts only if nothing runs, so a running demo mode keeps going. Closed: only
    // pmExtern is dropped.
    if (GetDeviceIsOpen()) {
        if (GetMode() == pmOff) SetMode(pmExtern);
    } else if (GetMode() == pmExtern) {
        SetMode(pmOff);
    }
}

// --- settings ---

int TPaceMaker::GetStimulationAVDelayInit() const {
    return CAVInit;
}

int TPaceMaker::GetStimulationRateMax() const {
    // Defaults without the automatic list: 120 here, 405 for the fixed-rate limit, and 0 for the
    // current and minimum rates.
    return FAutoPacemaker ? FAutoPacemaker->GetStimulationRateMax() : 120;
}

int TPaceMaker::GetV00StimulationRateMax() const {
    return FAutoPacemaker ? FAutoPacemaker->GetV00StimulationRateMax() : 405;
}

int TPaceMaker::GetStimulationRate() const {
    return FAutoPacemaker ? RoundRate(FAutoPacemaker->GetStimulationRate()) : 0;
}

int TPaceMaker::GetStimulationRateMin() const {
    return FAutoPacemaker ? FAutoPacemaker->GetStimulationRateMin() : 0;
}

int TPaceMaker::GetModeStimulationRateMax() const {
    // The three fixed-rate modes use the higher V00 limit; every other mode uses the normal
    // maximum.
    return IsFixedRate() ? GetV00StimulationRateMax() : GetStimulationRateMax();
}

void TPaceMaker::SetStimulationRate(int AValue) {
    // Without the automatic list a new rate is dropped.
    if (FAutoPacemaker) FAutoPacemaker->SetStimulationRate(AValue, IsFixedRate());
}

int TPaceMaker::GetHysteresisRate() const {
    return FAutoPacemaker ? RoundRate(FAutoPacemaker->GetHysteresisRate()) : 0;
}

int TPaceMaker::GetHysteresisRateMin() const {
    return FAutoPacemaker ? FAutoPacemaker->GetHysteresisRateMin() : 0;
}

void TPaceMaker::SetHysteresisRate(int AValue) {
    if (FAutoPacemaker) FAutoPacemaker->SetHysteresisRate(AValue);
}

int TPaceMaker::GetStimulationAVDelay() const {
    // Without the element list the initial 200 is reported and a new delay is dropped.
    return FElementPacemaker ? FElementPacemaker->GetStimulationAVDelay() : CAVInit;
}

int TPaceMaker::GetAVMin() const {
    return FElementPacemaker ? FElementPacemaker->GetDemoPMAVMin() : 0;
}

int TPaceMaker::GetAVMax() const {
    return FElementPacemaker ? FElementPacemaker->GetDemoPMAVMax() : 0;
}

void TPaceMaker::SetStimulationAVDelay(int AValue) {
    if (FElementPacemaker) FElementPacemaker->SetStimulationAVDelay(AValue);
}

int TPaceMaker::GetStimulationRLDelay() const {
    // A read in DDD0V overwrites the stored value with the network's, which is why the field is
    // mutable; other modes return the last value set.
    if (GetMode() == pmDDD0V && FElementList) FStimulationRLDelay = FElementList->GetRVLVPMInterval();
    return FStimulationRLDelay;
}

void TPaceMaker::SetStimulationRLDelay(int AValue) {
    FStimulationRLDelay = AValue;
    if (!FElementList) return;
    // Only DDD0V paces the left ventricle; elsewhere the offset stays at its neutral 1 ms.
    if (GetMode() == pmDDD0V)
        FElementList->SetRVLVPMInterval(std::clamp(AValue, CRLDelayMin, CRLDelayMax));
    else
        FElementList->SetRVLVPMInterval(1);
}

// --- lifecycle ---

void TPaceMaker::InitializeInterfaceLinks() {
    // Any link may be null, and every use checks it; the two pacemaker views are the same list
    // objects cast, and they are empty when a list lacks that interface.
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FElementList = TKordavexFactory::GetInterface<IElementList>(false);
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    FElementPacemaker = std::dynamic_pointer_cast<IElementListPacemaker>(FElementList);
    FAutoPacemaker = std::dynamic_pointer_cast<IAutoListPacemaker>(FAutoList);
}

void TPaceMaker::Initialize() {
    // The registry owns the component and detaches it in Finalize: the subject's reference does
    // not own.
    FObserver = TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this));
    if (FKordavexDevice)
        if (auto S = FKordavexDevice->GetOnKordavexChanged()) S->Attach(FObserver);
}

void TPaceMaker::Finalize() {
    // Any running mode is stopped before the observer is detached.
    SwitchOff();
    if (FObserver && FKordavexDevice)
        if (auto S = FKordavexDevice->GetOnKordavexChanged()) S->Detach(FObserver);
    FObserver.reset();
}

void TPaceMaker::FinalizeInterfaceLinks() {
    FSimState.reset();
    FElementList.reset();
    FAutoList.reset();
    FKordavexDevice.reset();
    FElementPacemaker.reset();
    FAutoPacemaker.reset();
}
