/*
 * Builds the numbered network elements, drives them once per simulation cycle and answers the
 * model's questions about them by asking fixed elements: 2 for the atrium, 23 and 24 for the right
 * ventricle, 26 for the left ventricle and 7 for the AV node. The elements are kept twice: by
 * number in FElements and in CElementNumbers order in FOrdered, whose K-th entry owns the K-th
 * slots of FDue and FCircuitWake. The required call order is construction,
 * InitializeInterfaceLinks, Initialize, then cycles of QueryAction, then Finalize and
 * FinalizeInterfaceLinks. One TElementEvents instance is created here and shared by every element.
 */
#include "ElementList.h"

#include "NetworkElements.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <limits>

// Every element is created before any connection list is built, and the events object is handed
// out only after all lists exist. FOrdered[K] is bound to FDue[K] and FCircuitWake[K], so
// QueryAction's index K and the element's own due slot always refer to the same entry.
TElementList::TElementList()
    : FOnElementListChanged(MakeCombinedSubject()), FOnElementListMPPace(MakeCombinedSubject()) {
    size_t K = 0;
    for (int N : CElementNumbers) {
        FElements[size_t(N)] = CreateNetworkElement(this, N);
        FOrdered[K] = FElements[size_t(N)].get();
        FOrdered[K]->SetDueSlots(&FDue[K], &FCircuitWake[K]);
        ++K;
    }
    for (TElement* E : FOrdered)
        E->CreateConnectionList();
    FEvents = std::make_unique<TElementEvents>(*this);
    for (TElement* E : FOrdered)
        E->SetEvents(FEvents.get());
}

TElementList::~TElementList() = default;

void TElementList::InitializeInterfaceLinks() {
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    FECGSettings = TKordavexFactory::GetInterface<IECGSettings>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FPaceMaker = TKordavexFactory::GetInterface<IPaceMaker>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(true);
    // FTime follows the simulation state and is detached again in FinalizeInterfaceLinks before
    // that state is released.
    FTime.Attach(FSimState.get());
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    InitializeCaptureLinks();
    // The list takes its own links first, then the events object and then each element.
    FEvents->InitializeInterfaceLinks();
    for (TElement* E : FOrdered)
        E->InitializeInterfaceLinks();
}

void TElementList::Initialize() {
    // Element 6's begin-of-refractory hook runs AVBlockBeat, and element 2 gets a hook that does
    // nothing.
    Element(6)->SetBeginOfRefractoryEvent([this](IElement& ASender) { AVBlockBeat(ASender); });
    Element(2)->SetBeginOfRefractoryEvent([](IElement&) {});
    // The list follows the ECG settings (nkBBBQRSWidth limits the LV delays) and the adapter box
    // (pace pulses). The registry owns the list and detaches it in Finalize: the subjects'
    // reference does not own.
    FObserver = TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this));
    // The aliasing constructor with an empty owner yields a shared pointer to this list that owns
    // nothing and never deletes it.
    if (FECGSettings)
        if (auto S = FECGSettings->GetOnSettingsChanged()) S->Attach(FObserver);
    for (TElement* E : FOrdered)
        E->Initialize();
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Attach(FObserver);
}

void TElementList::Finalize() {
    // FObserver is set only once Initialize has run, so Finalize detaches only what Initialize
    // attached.
    if (FObserver) {
        if (FECGSettings)
            if (auto S = FECGSettings->GetOnSettingsChanged()) S->Detach(FObserver);
        if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Detach(FObserver);
    }
    FObserver.reset();
    for (TElement* E : FOrdered)
        E->Finalize();
}

void TElementList::FinalizeInterfaceLinks() {
    FAutoList.reset();
    FBlock.reset();
    FDeviceType.reset();
    FECGSettings.reset();
    FHeartRhythm.reset();
    FPaceMaker.reset();
    FTime.Attach(nullptr);
    FSimState.reset();
    FKordavexDevice.reset();
    FinalizeCaptureLinks();
    FEvents->FinalizeInterfaceLinks();
    // Incoming connections first, while every connection is still alive: an element's
    // FinalizeInterfaceLinks frees its outgoing connections, which later elements list as incoming.
    for (TElement* E : FOrdered)
        E->DetachIncoming();
    for (TElement* E : FOrdered)
        E->FinalizeInterfaceLinks();
}

// Only nkBBBQRSWidth and nkPacePulseMessage are acted on. A payload of the wrong type is ignored
// without error.
void TElementList::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    if (AGuid == nkBBBQRSWidth)
        if (auto Width = std::dynamic_pointer_cast<const IDataInterface<int>>(AData))
            LimitLVDelays(Width->GetData());
    if (AGuid == nkPacePulseMessage)
        if (auto Pulse = std::dynamic_pointer_cast<const IPacePulseMessage>(AData)) HardwarePace(*Pulse);
}

std::shared_ptr<IElement> TElementList::GetItem(int AIndex) const {
    // Valid element numbers run from 1 to 42, and any other number gives null.
    if (AIndex < 1 || AIndex > 42) return nullptr;
    return FElements[size_t(AIndex)];
}

void TElementList::QueryAction() {
    // An element is visited only from its due time on (before it only its busy incoming
    // circuits move); the elements act in number order as before, each judged after the ones
    // before it acted (they may have made it due). The due times and circuit flags sit side by
    // side, so the cycle reads a few cache lines instead of every element.
    const TKordavexTime T = Now();
    for (size_t K = 0; K < FOrdered.size(); ++K) {
        // One branch for the common case of neither.
        const bool Due = FVisitEveryCycle || T >= FDue[K];
        // Bitwise | on the two bools evaluates both without a short-circuit branch.
        if (!(Due | FCircuitWake[K])) continue;
        // A due element acts and then Reschedule writes its next due time into FDue[K]. A merely
        // woken element only advances its circuits. FVisitEveryCycle makes every element due.
        if (Due) {
            FOrdered[K]->QueryAction();
            FOrdered[K]->Reschedule();
        } else {
            FOrdered[K]->MoveCircuits();
        }
    }
}

void TElementList::SetActionElement(int AElementIdx, const std::shared_ptr<IConnection>& AConnection) {
    // An element number with no element is skipped without error.
    if (auto* E = Element(AElementIdx)) E->SetAction(AConnection);
}

void TElementList::DoNotify(const TGUID& AGuid, const TMessagePtr& AData) {
    FOnElementListChanged->Notify(AGuid, AData);
}

void TElementList::DoNotifyPace(const TMessagePtr& AData) {
    FOnElementListMPPace->Notify(nkMPPace, AData);
}

void TElementList::DefiAction() {
    DefiActionAtrium();
    DefiActionVentricle();
}

void TElementList::DefiActionAtrium() {
    for (int N : {1, 2, 3, 4, 5, 33})
        Element(N)->DefiAction();
}

void TElementList::DefiActionVentricle() {
    for (int N = 6; N <= 26; ++N)
        Element(N)->DefiAction();
    for (int N : {31, 33, 38, 39, 41})
        Element(N)->DefiAction();
}

bool TElementList::GetIsAtriumRefractory() const {
    return Element(2)->GetRefractory();
}
TKordavexTime TElementList::GetAtrialEndOfRefractoryPeriod() const {
    return Element(2)->GetEndOfRefractoryPeriod();
}
bool TElementList::GetIsRightVentricleRefractory() const {
    return Element(23)->GetRefractory();
}
TKordavexTime TElementList::GetRightVentricularEndOfRefractoryPeriod() const {
    return Element(23)->GetEndOfRefractoryPeriod();
}
bool TElementList::GetIsLeftVentricleRefractory() const {
    return Element(26)->GetRefractory();
}
TKordavexTime TElementList::GetLeftVentricularEndOfRefractoryPeriod() const {
    return Element(26)->GetEndOfRefractoryPeriod();
}

// True only while elements 21 to 26 are split between refractory and resting, that is, partway
// through ventricular depolarisation. If all six are refractory, or all are resting, the result is
// false.
bool TElementList::IsQRSActive() const {
    bool AnyRefractory = false, AnyResting = false;
    for (int N = 21; N <= 26; ++N)
        (Element(N)->GetRefractory() ? AnyRefractory : AnyResting) = true;
    return AnyRefractory && AnyResting;
}

// The shock's start time is measured against element 23's refractory begin. With Begin 1000, a
// shock duration of 10 and Now 1250, T is 1240, which lies within 1218..1337, so the result is
// true.
bool TElementList::TWaveShockWindowActive(int AShockDuration) const {
    const TKordavexTime T = Now() - AShockDuration;
    const TKordavexTime Begin = Element(23)->GetBeginOfRefractoryPeriod();
    return T >= Begin + 218 && T <= Begin + 327;
}

int TElementList::RatioAtrioVentricularRate() const {
    // Returns only -1, 0 or 1, the sign of the beat-to-beat difference between element 22 and
    // element 1. With 800 against 400 the result is 1.
    const int Dif = Element(22)->GetBeatToBeat() - Element(1)->GetBeatToBeat();
    return (Dif > 0) - (Dif < 0);
}

int TElementList::BeatToBeatElement22() const {
    return Element(22)->GetBeatToBeat();
}

void TElementList::AdjustAtrialRefraktoryPeriods() {
    // Without the auto list, the atrial periods are left exactly as they are.
    if (!FAutoList) return;
    // With atrial flutter the atria must follow 60 ms faster than the centres' intervals.
    const int Reduction = Rhythms().Contains(hrAtrialFlutter) ? 60 : 0;
    // Each of elements 1 to 5 gets the smaller of its initial period and the shortest centre
    // interval. For example, a sinus interval of 600 with flutter gives 540, so an initial period
    // of 300 stays at 300. If neither centre exists, M stays at the int maximum and every element
    // gets back its initial period.
    int M = std::numeric_limits<int>::max();
    if (auto S = FAutoList->GetAutoSinus()) M = std::min(M, S->GetIntInterval() - Reduction);
    if (auto LA = FAutoList->GetAutoLeftAtrium()) M = std::min(M, LA->GetIntInterval() - Reduction);
    for (int N = 1; N <= 5; ++N)
        Element(N)->SetRefractoryPeriod(std::min(M, Element(N)->GetInitialRefractoryPeriod()));
}

void TElementList::AdjustAVNodeRefraktoryPeriods() {
    // During a second-degree AV block the periods of elements 6 to 8 are not touched.
    if (SecondDegreeAVBlock() || !FAutoList) return;
    auto AVN = FAutoList->GetAutoAVNode();
    if (!AVN) return;
    const int I = AVN->GetIntInterval() - 20;
    for (int N = 6; N <= 8; ++N)
        Element(N)->SetRefractoryPeriod(std::min(I, Element(N)->GetInitialRefractoryPeriod()));
}

void TElementList::AdjustVentricleRefraktoryPeriods(int AInterval) {
    int C = std::numeric_limits<int>::max();
    if (FAutoList) {
        if (auto LV = FAutoList->GetAutoLeftVentricle()) C = std::min(C, LV->GetIntInterval() - 20);
        if (auto RV = FAutoList->GetAutoRightVentricle()) C = std::min(C, RV->GetIntInterval() - 20);
    }
    // A positive AInterval caps C from above. For example, an LV interval of 800 gives C = 780,
    // and AInterval 500 then lowers it to 500. An AInterval of 0 or less is ignored. The result
    // applies to elements 9 to 26, 38 and 39, each capped by its own initial period.
    if (AInterval > 0 && C >= AInterval) C = AInterval;
    auto Apply = [&](int N) {
        Element(N)->SetRefractoryPeriod(std::min(C, Element(N)->GetInitialRefractoryPeriod()));
    };
    for (int N = 9; N <= 26; ++N)
        Apply(N);
    Apply(38);
    Apply(39);
}

// Premature contractions are forwarded to one element per site: 2 for the atrium, 7 for the AV
// node, 26 for the left ventricle and 24 for the right ventricle.
void TElementList::ImmediateAtrialPrematureContraction(int ACount) {
    Element(2)->ImmediatePrematureContraction(ACount);
}
void TElementList::CoupledAtrialPrematureContraction(int ACount) {
    Element(2)->CoupledPrematureContraction(ACount);
}
bool TElementList::GetAtrialContinuousPrematures() const {
    return Element(2)->GetContinuousPrematures();
}
void TElementList::SetAtrialContinuousPrematures(bool AValue) {
    Element(2)->SetContinuousPrematures(AValue);
}
void TElementList::ImmediateAVNPrematureContraction(int ACount) {
    Element(7)->ImmediatePrematureContraction(ACount);
}
void TElementList::CoupledAVNPrematureContraction(int ACount) {
    Element(7)->CoupledPrematureContraction(ACount);
}
bool TElementList::GetAVNContinuousPrematures() const {
    return Element(7)->GetContinuousPrematures();
}
void TElementList::SetAVNContinuousPrematures(bool AValue) {
    Element(7)->SetContinuousPrematures(AValue);
}
void TElementList::ImmediateLeftVentricularPrematureContraction(int ACount) {
    Element(26)->ImmediatePrematureContraction(ACount);
}
void TElementList::CoupledLeftVentricularPrematureContraction(int ACount) {
    Element(26)->CoupledPrematureContraction(ACount);
}
bool TElementList::GetLVContinuousPrematures() const {
    return Element(26)->GetContinuousPrematures();
}
void TElementList::SetLVContinuousPrematures(bool AValue) {
    Element(26)->SetContinuousPrematures(AValue);
}
void TElementList::ImmediateRightVentricularPrematureContraction(int ACount) {
    Element(24)->ImmediatePrematureContraction(ACount);
}
void TElementList::CoupledRightVentricularPrematureContractions(int ACount) {
    Element(24)->CoupledPrematureContraction(ACount);
}
bool TElementList::GetRVContinuousPrematures() const {
    return Element(24)->GetContinuousPrematures();
}
void TElementList::SetRVContinuousPrematures(bool AValue) {
    Element(24)->SetContinuousPrematures(AValue);
}

// Elements are reset in FOrdered order.
void TElementList::ResetElements(bool APartial) {
    for (TElement* E : FOrdered) {
        const int N = E->GetIndex();
        // A partial reset leaves the electrodes and the demo pacemaker as they are.
        if (APartial && ((N >= 27 && N <= 30) || N == 32 || N == 34)) continue;
        E->Reset();
    }
}

// Restores the list-level flags and intervals to their start values before and after resetting all
// elements. The CSP side-path block and the RV-LV delays are set again after the elements are
// reset.
void TElementList::Reset() {
    FERAF = false;
    FERVT = false;
    FFarfield = ffOff;
    FIntrinsicFarfieldInterval = CIntrinsicFarfieldIntervalInit;
    FPacedFarfieldInterval = CPacedFarfieldIntervalInit;
    FCouplingInterval = CCouplingIntervalInit;
    FVulnerablePhaseInterval = CVulnerablePhaseIntervalInit;
    SetRetrogradeConductionIntern(false);
    FWKBLockCounter = 0;
    ResetElements(false);
    SetCSPSidePathBlock();
    ResetRVLVDelays();
    FLVRVInterval = CRVLVIntervalInit;
    // The RV-LV interval starts as the negative of the LV-RV start value.
    FRVLVInterval = -CRVLVIntervalInit;
    SetPRInterval(CPRIntervalInit);
    SetRPInterval(CRPIntervalInit);
    SetBlockRate(CBlockRateInit);
    SetDistanceToVTCircuit(CDistanceToVTCircuitInit);
    SetCSPCSQRSInterval(CCSPCSQRSIntervalInit);
    FUseNewATPResponse = false;
}

// Only the elements, minus the skipped ones, and the CSP side-path block are reset. The list's
// intervals, flags and farfield state keep their current values.
void TElementList::PartialReset() {
    ResetElements(true);
    SetCSPSidePathBlock();
}
