#include "Element.h"

#include "ElementEvents.h"
#include "NetworkTable.h"
#include "TachyConnection.h"

#include "core/HeartModelMessages.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>
#include <cmath>
#include <limits>

int RoundHalfEven(double AValue) {
    return int(std::nearbyint(AValue));
}

TElement::TElement(IElementList* AOwner, int AIndex, int AInitialRefractoryPeriod, int APictureIndex)
    : FElementList(AOwner), FIndex(AIndex), FInitialRefractoryPeriod(AInitialRefractoryPeriod),
      FPictureIndex(APictureIndex), FRefractoryPeriod(AInitialRefractoryPeriod) {
    if (FPictureIndex != 0)
        for (size_t C = 0; C < FDrawPartMessages.size(); ++C)
            FDrawPartMessages[C] = std::make_shared<const TDrawPartMessage>(FPictureIndex, THeartColor(C));
}

TElement::~TElement() = default;

void TElement::InitializeInterfaceLinks() {
    FSimState = TKordavexFactory::GetInterface<ISimState>(true);
    FTime.Attach(FSimState.get());
    for (auto& C : FConnectionList)
        C->InitializeInterfaceLinks();
}

void TElement::Initialize() {
    for (auto& C : FConnectionList)
        C->Initialize();
}

void TElement::Finalize() {
    for (auto& C : FConnectionList)
        C->Finalize();
}

void TElement::FinalizeInterfaceLinks() {
    for (auto& C : FConnectionList)
        C->FinalizeInterfaceLinks();
    DetachIncoming();
    FConnectionList.clear();
    FAutoElement.reset();
    FBeginOfRefractoryEvent = nullptr;
    FTime.Attach(nullptr);
    FSimState.reset();
}

void TElement::DetachIncoming() {
    for (TBaseConnection* C : FActionList)
        C->SetTargetDue(nullptr, nullptr);
    FActionList.clear();
    FCircuitsIn.clear();
}

void TElement::AddConnection(const TGUID& AKind, int ATarget, int ADelay, bool ABlocked) {
    auto C = TConnectionFactory::CreateConnection(AKind, FIndex, ADelay, ABlocked, ATarget);
    FConnectionList.push_back(C);
    FElementList->SetActionElement(ATarget, C);
}

void TElement::CreateConnectionList() {
    for (const TConnectionSpec& S : NetworkConnections())
        if (S.From == FIndex) AddConnection(*S.Kind, S.To, S.Delay, S.Blocked);
}

void TElement::SetAction(const std::shared_ptr<IConnection>& ALeitung) {
    // Incoming connections are always made by TElement::AddConnection.
    if (auto* C = dynamic_cast<TBaseConnection*>(ALeitung.get())) {
        FActionList.push_back(C);
        if (auto* Circuit = dynamic_cast<TTachyConnection*>(C)) FCircuitsIn.push_back(Circuit);
        C->SetTargetDue(FDue, FCircuitWake);
    }
}

std::shared_ptr<IConnection> TElement::GetConnection(int AIdx) const {
    if (AIdx < 1 || AIdx > int(FConnectionList.size())) return nullptr;
    return FConnectionList[size_t(AIdx - 1)];
}

TBaseConnection* TElement::ConnectionTo(int ANeighbourElementNo) const {
    for (const auto& C : FConnectionList)
        if (C->GetActionElementIdx() == ANeighbourElementNo) return C.get();
    return nullptr;
}

std::shared_ptr<IConnection> TElement::GetConnectionTo(int ANeighbourElementNo) const {
    for (const auto& C : FConnectionList)
        if (C->GetActionElementIdx() == ANeighbourElementNo) return C;
    return nullptr;
}

bool TElement::GetBlockTo(int ANeighbourElementNo) const {
    auto* C = ConnectionTo(ANeighbourElementNo);
    return C ? C->GetBlock() : true;
}

void TElement::SetBlockTo(int ANeighbourElementNo, bool AValue) {
    if (auto* C = ConnectionTo(ANeighbourElementNo)) C->SetBlock(AValue);
}

int TElement::GetLineDelayTo(int ANeighbourElementNo) const {
    auto* C = ConnectionTo(ANeighbourElementNo);
    return C ? C->GetDelay() : 0;
}

void TElement::SetLineDelayTo(int ANeighbourElementNo, int AValue) {
    if (auto* C = ConnectionTo(ANeighbourElementNo)) C->SetDelay(AValue);
}

int TElement::GetAdjustedRefractoryPeriod() {
    const int BB = GetBeatToBeat();
    const int RP = GetRefractoryPeriod();
    if (BB >= 2000) return RP;
    const double X = 2000.0 - BB;
    return RoundHalfEven(RP * (1.0 - 0.00004 * X - 0.00000004 * X * X));
}

double TElement::GetlimitRate() {
    const int RP = std::max(1, GetRefractoryPeriod());
    if (RP >= 2000) return 60000.0 / RP;
    const double P = (0.0002 - 1.0 / RP) * 60000.0 / 0.76;
    return std::sqrt(P * P / 4.0 + 3600.0 / 19.0) - P / 2.0;
}

TKordavexTime TElement::NextDue() const {
    TKordavexTime Due = OwnDue();
    if (FRefractory) {
        // A waiting premature beat is forgotten on the next visit.
        if (FWaitRefractoyForPremature) return CDueNow;
        Due = std::min(Due, FEndOfRefractoryPeriod + 1);
    } else if (!FWaitRefractoyForPremature && (FFirePrematuresContinuously || FNumberOfPrematures > 0)) {
        // The coupling interval may change at any time: a pending premature beat is judged
        // every cycle.
        return CDueNow;
    }
    for (const TBaseConnection* C : FActionList)
        Due = std::min(Due, C->NextArrival());
    return Due;
}

bool TElement::AnyCircuitBusy() const {
    for (const TTachyConnection* C : FCircuitsIn)
        if (C->CircuitBusy()) return true;
    return false;
}

void TElement::MoveCircuits() {
    bool Acted = false;
    for (TTachyConnection* C : FCircuitsIn)
        if (C->QueryAction(FActionPath)) {
            DoAction(C->GetOwnerElementIdx());
            Acted = true;
        }
    if (Acted)
        Reschedule();
    else
        *FCircuitWake = AnyCircuitBusy();
}

void TElement::CheckPremature() {
    if (FRefractory) {
        FWaitRefractoyForPremature = false;
        return;
    }
    if (FWaitRefractoyForPremature || (!FFirePrematuresContinuously && FNumberOfPrematures <= 0)) return;
    const TKordavexTime Due =
        std::max(FBeginOfRefractoryPeriod + FElementList->GetCouplingInterval(), FEndOfRefractoryPeriod + 10);
    if (Now() > Due) {
        FAuto = true;
        DoAction(0);
        PrematureFired();
    }
}

void TElement::BeginOfRefractory() {
    if (FBeginOfRefractoryEvent) FBeginOfRefractoryEvent(*this);
}

void TElement::EndOfRefractory() {
    FActionPath.Clear();
}

void TElement::PrematureFired() {
    FNumberOfPrematures = FNumberOfPrematures >= 2 ? FNumberOfPrematures - 1 : 0;
}

void TElement::UpdatePicture() {
    if (FRefractory)
        DrawPart(FAuto || FDefi ? colStim : colRef);
    else
        DrawPart(colOrg);
    FDefi = false;
}

void TElement::DrawPart(THeartColor AColor) {
    if (FPictureIndex == 0) return;
    FElementList->DoNotify(nkDrawPart, FDrawPartMessages[size_t(AColor)]);
}

bool TElement::DoAuto() {
    if (FRefractory) return false;
    FAuto = true;
    DoAction(0);
    return true;
}

void TElement::DoAction(int AInitiator) {
    if (FRefractory) return; // the excitation dies here
    FActionPath.AddElement(FIndex);
    // An excitation from outside restarts the attached centre's cycle.
    if (FAutoElement && !FAuto) FAutoElement->ReTrigger(false);
    FInitiator = AInitiator;
    SetRefractory(true);
    Propagate(AInitiator);
}

void TElement::Propagate(int AInitiator) {
    for (auto& C : FConnectionList)
        C->DoAction(AInitiator, FActionPath);
}

void TElement::QueryAction() {
    CheckPremature();
    if (FRefractory && Now() > FEndOfRefractoryPeriod) SetRefractory(false);
    for (TBaseConnection* C : FActionList)
        if (!C->Quiet() && C->QueryAction(FActionPath)) DoAction(C->GetOwnerElementIdx());
}

void TElement::SetRefractory(bool AValue) {
    Wake();
    if (AValue && !FRefractory) {
        FRefractory = true;
        const TKordavexTime T = Now();
        FBeginOfRefractoryPeriod2 = FBeginOfRefractoryPeriod;
        FBeginOfRefractoryPeriod = T;
        if (FDefi) {
            FEndOfRefractoryPeriod = T + 500;
            RefractoryStarted();
        } else {
            FEndOfRefractoryPeriod = T + GetAdjustedRefractoryPeriod();
            RefractoryStarted();
            BeginOfRefractory();
        }
    } else if (!AValue && FRefractory) {
        FRefractory = false;
        FAuto = false;
        FInitiator = 0;
        EndOfRefractory();
        FEndOfRefractoryPeriod2 = FEndOfRefractoryPeriod;
    }
    UpdatePicture();
}

void TElement::DefiAction() {
    SetRefractory(false);
    FDefi = true;
    SetRefractory(true);
}

void TElement::AddPrematures(int ACount) {
    Wake();
    // At least one; a count beyond what an int holds stays at the largest.
    const int64_t Sum = int64_t(FNumberOfPrematures) + std::max(ACount, 1);
    FNumberOfPrematures = int(std::min<int64_t>(Sum, std::numeric_limits<int>::max()));
}

void TElement::CoupledPrematureContraction(int ACount) {
    Wake();
    if (FNumberOfPrematures == 0) FWaitRefractoyForPremature = true;
    AddPrematures(ACount);
}

void TElement::ImmediatePrematureContraction(int ACount) {
    Wake();
    FWaitRefractoyForPremature = false;
    AddPrematures(ACount);
    if (!FRefractory) {
        FAuto = true;
        DoAction(0);
        PrematureFired();
    }
}

void TElement::Reset() {
    Wake();
    FAuto = false;
    FDefi = false;
    FFirePrematuresContinuously = false;
    FRefractory = false;
    FWaitRefractoyForPremature = false;
    FEndOfRefractoryPeriod = 0;
    FEndOfRefractoryPeriod2 = 0;
    FInitiator = 0;
    FNumberOfPrematures = 0;
    // A path left from before the reset would name the wrong start element for the next beat.
    FActionPath.Clear();
    SetRefractoryPeriod(FInitialRefractoryPeriod);
    for (auto& C : FConnectionList)
        C->Reset();
}

void TTissueElement::RefractoryStarted() {
    FEndOfVulnerablePhase = FEndOfRefractoryPeriod + FElementList->GetVulnerablePhaseInterval();
}

void TStimTissueElement::DoAction(int AInitiator) {
    // The drive train sees every excitation, captured or not, before the tissue turns refractory.
    if (IDriveTrain* Train = DriveTrain()) {
        FInitiator = AInitiator;
        if (PacedByElectrode())
            Train->AddPace(Now());
        else
            Train->ResetPace(Now());
    }
    TTissueElement::DoAction(AInitiator);
}

void TStimTissueElement::UpdatePicture() {
    if (!FRefractory) {
        DrawPart(colOrg);
        FDefi = false;
        return;
    }
    const bool ByElectrode = PacedByElectrode() && !(FIndex == 23 && FInitiator == 34);
    if (ByElectrode) {
        DrawPart(Now() < FEndOfVulnerablePhase ? colVuln : colStim);
        FDefi = false;
        return;
    }
    TTissueElement::UpdatePicture();
}

int TElectrodeElement::GetPaceLatency() const {
    const int Target = PaceLatencyTarget();
    return Target ? GetLineDelayTo(Target) : 0;
}

void TElectrodeElement::SetPaceLatency(int AValue) {
    if (const int Target = PaceLatencyTarget()) SetLineDelayTo(Target, AValue);
}

void TElectrodeElement::DoAction(int AInitiator) {
    // No refractory test: an excitation arriving during the refractory period is passed on.
    FActionPath.AddElement(FIndex);
    FInitiator = AInitiator;
    SetRefractory(true);
    Propagate(AInitiator);
    if (AInitiator == 29 || AInitiator == 30) {
        // A stimulus of the demo pacemaker.
        if (FEvents && FEvents->Container()) {
            const auto& PM = FEvents->PaceMaker();
            FEvents->Container()->Pace(GetEventType(), psSoftware, PM && PM->GetBipolar(GetEventType()));
        }
        AfterPace(AInitiator);
    }
}

void TElectrodeElement::SetRefractory(bool AValue) {
    if (AValue && FRefractory) {
        // Only noted: the colour stays and the period is not extended.
        FAktionWhileRefractory = true;
        UpdatePicture();
        return;
    }
    if (AValue) {
        // A shock gives no 500 ms of refractoriness here; it only shows.
        FShocked = FDefi;
        FDefi = false;
    }
    FAktionWhileRefractory = false;
    TElement::SetRefractory(AValue);
}

void TElectrodeElement::UpdatePicture() {
    if (FShocked) {
        DrawPart(colStim);
        FShocked = false;
    } else if (FRefractory && FInitiator == GetPaceMakerElement()) {
        DrawPart(colStim);
    } else if (FRefractory) {
        if (!FAktionWhileRefractory) DrawPart(colSens);
    } else {
        DrawPart(colOrg);
    }
}

void TElectrodeElement::InjectHWPace(int AOrigin, int, bool AEffective, bool ABipolar) {
    FOrigin1 = AOrigin;
    if (AEffective)
        DoAction(0); // captures: the tissue is excited through the electrode's connections
    else
        SetRefractory(true); // the electrode senses its own pulse, nothing propagates
    if (ReportsHardwarePace() && FEvents && FEvents->Container())
        FEvents->Container()->Pace(GetEventType(), psHardware, ABipolar);
    AfterPace(-1);
}

void TPaceMakerElement::DoAction(int AInitiator) {
    if (FRefractory && FAutoElement) FAutoElement->ReTrigger(false);
    TElement::DoAction(AInitiator);
}
