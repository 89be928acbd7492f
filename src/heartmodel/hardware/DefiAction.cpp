#include "DefiAction.h"

#include "interfaces/DeviceMessages.h"
#include "interfaces/ECGStorage.h"

#include <cmath>

namespace {
// The thresholds a missing component stands for (the components' initial values).
constexpr int CAtrialDFTInit = 8;
constexpr int CVentricularDFTInit = 15;

// Rhythms whose atrial part a shock can end, and those whose ventricular part it can end.
constexpr THeartRhythms CAtrialShockable{
    hrSinus, hrSinusBrady, hrSinusArrest, hrAVNodeReentryTachy, hrAtrialFlutter, hrAtrialFibrillation};
constexpr THeartRhythms CVentricularShockable{
    hrIdioVentricular,        hrLVTachy,          hrRVTachy,
    hrPolymorphousVT,         hrTorsadeDePointes, hrVentricularFlutter,
    hrVentricularFibrillation};
constexpr THeartRhythms CFibrillating{hrVentricularFlutter, hrVentricularFibrillation};
// Tachycardias whose QRS a sub-threshold shock can turn into an induction.
constexpr THeartRhythms CQRSInducible{hrLVTachy, hrRVTachy, hrPolymorphousVT, hrTorsadeDePointes};

constexpr float CLowEnergy = 0.5f;     // J: below, a pulse on the coil is a burst stimulus
constexpr float CLongPulse = 0.05f;    // s: longer first phases are no shock
constexpr float CDCFibberMin = 5.0f;   // V
constexpr float CDCFibberMax = 20.0f;  // V
constexpr float CDCFibberPhase = 1.8f; // s
constexpr int CPostShockDelay = 5;     // ms

// Causes made at start-up: an induction allocates nothing for them on the loop.
const std::string CDCFibber = "DC Fibber", CTWaveShock = "T Wave Shock", CQRSShock = "QRS Shock";

void Journal(const char* AText) {
    TKordavexFactory::Journal()->Write(std::string(AText), 1);
}

// Phase durations (s, bounds inclusive) that a pulse-width-defined threshold expects for an
// impedance.
struct TExpectedPulseWidth {
    int Impedance;
    float Min1, Max1, Min2, Max2;
    const char* Matches;
    const char* DoesNotMatch;
};
constexpr TExpectedPulseWidth CExpectedPulseWidths[] = {
    {40, 0.00375f, 0.00425f, 0.00275f, 0.00325f, "DefByPW 40: Pulse width matches",
     "DefByPW 40: Pulse width does not match"},
    {50, 0.00425f, 0.00475f, 0.00275f, 0.00325f, "DefByPW 50: Pulse width matches",
     "DefByPW 50: Pulse width does not match"},
    {79, 0.00475f, 0.00525f, 0.00225f, 0.00275f, "DefByPW 79: Pulse width matches",
     "DefByPW 79: Pulse width does not match"},
};

// A threshold's draw; the initial value when the component is missing.
double RandomDFT(const IThresholdICD* AThreshold, int AInit) {
    return AThreshold ? AThreshold->GetRandomValue() : double(AInit);
}
} // namespace

void TDefiAction::InitializeInterfaceLinks() {
    FAutoList = TKordavexFactory::GetInterface<IAutoList>(false);
    FCoilDriveTrain = TKordavexFactory::GetInterface<ICoilDriveTrain>(false);
    FECGContainer = TKordavexFactory::GetInterface<IECGContainer>(false);
    FECGFactory = TKordavexFactory::GetInterface<IECGFactory>(false);
    FEM = TKordavexFactory::GetInterface<IElementList>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FInductionChances = TKordavexFactory::GetInterface<IInductionChances>(false);
    FKordavexDevice = TKordavexFactory::GetInterface<IKordavexDevice>(false);
    FPaceMaker = TKordavexFactory::GetInterface<IPaceMaker>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    FThresholdICDAtrial = TKordavexFactory::GetInterface<IThresholdICDAtrial>(false);
    FThresholdICDVentricular = TKordavexFactory::GetInterface<IThresholdICDVentricular>(false);
}

void TDefiAction::Initialize() {
    // The registry owns the component and detaches it in Finalize: the subject's reference does
    // not own.
    FObserver = TObserverPtr(TObserverPtr(), static_cast<IObserver*>(this));
    if (FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Attach(FObserver);
}

void TDefiAction::Finalize() {
    if (FObserver && FKordavexDevice) FKordavexDevice->GetOnKordavexChanged()->Detach(FObserver);
    FObserver.reset();
}

void TDefiAction::FinalizeInterfaceLinks() {
    FAutoList.reset();
    FCoilDriveTrain.reset();
    FECGContainer.reset();
    FECGFactory.reset();
    FEM.reset();
    FHeartRhythm.reset();
    FInductionChances.reset();
    FKordavexDevice.reset();
    FPaceMaker.reset();
    FSimState.reset();
    FThresholdICDAtrial.reset();
    FThresholdICDVentricular.reset();
}

void TDefiAction::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    if (AGuid != nkShockMessage) return;
    auto M = std::dynamic_pointer_cast<const IShockMessage>(AData);
    if (!M || !FSimState) return;
    // Not during the first second, not while a demo device works, only in real time (the
    // lockstep box runs on simulated time: its shocks are as timely as the loop).
    if (FSimState->GetSimulationTime() <= 1000) return;
    if (FPaceMaker && FPaceMaker->GetMode() != pmExtern) return;
    if (FSimState->GetState() != ssReal && !(FKordavexDevice && FKordavexDevice->GetLockstep())) return;
    DoDefibrillation(psHardware, M->TotalEnergy(), M->TotalVoltage(), M->DefiWaveType(), M->Duration1(),
                     M->Duration2(), M->CreationTime() / 1000, M->Impedance());
}

bool TDefiAction::IsShockEffective(const IThresholdICD& AThreshold, int AImpedance, float AEnergy,
                                   float ADuration1, float ADuration2) {
    if (!AThreshold.GetDefinedByPulseWidth()) return AEnergy > AThreshold.GetRandomValue();
    if (AEnergy > 2 * AThreshold.GetRandomValue()) {
        Journal("DefByPW: Energy more than twice threshold");
        return true;
    }
    for (const auto& W : CExpectedPulseWidths) {
        if (W.Impedance != AImpedance) continue;
        const bool Match =
            ADuration1 >= W.Min1 && ADuration1 <= W.Max1 && ADuration2 >= W.Min2 && ADuration2 <= W.Max2;
        Journal(Match ? W.Matches : W.DoesNotMatch);
        if (!Match || !(AEnergy > AThreshold.GetRandomValue())) return false;
        Journal("DefByPW: Shock effective");
        return true;
    }
    return false;
}

void TDefiAction::DoDefibrillation(TPaceOriginType APaceOriginType, float AEnergy, float AVoltage,
                                   TDefiWaveType /*AImpArt*/, float ADuration1, float ADuration2,
                                   TKordavexTime ATime, int AImpedance) {
    const auto Induce = [this](const std::string& ACause) {
        if (FInductionChances) FInductionChances->StartVentricularRhythm(ACause);
    };
    const auto ShockMark = [&] {
        if (FECGContainer) FECGContainer->Pace(KShockPaceEvent, APaceOriginType, false);
    };

    // A long low-voltage pulse: direct current on the heart.
    if (AVoltage >= CDCFibberMin && AVoltage <= CDCFibberMax && ADuration1 > CDCFibberPhase) {
        Induce(CDCFibber);
        ShockMark();
        return;
    }
    if (ADuration1 > CLongPulse) return;
    ShockMark();
    if (AEnergy < CLowEnergy) {
        if (FCoilDriveTrain) FCoilDriveTrain->AddPace(ATime);
        return;
    }
    if (FCoilDriveTrain) FCoilDriveTrain->ResetPace(ATime);

    const THeartRhythms Rhythms = FHeartRhythm ? FHeartRhythm->GetRhythms() : THeartRhythms{hrSinus};
    const auto Any = [&](THeartRhythms ASet) { return (Rhythms.Bits & ASet.Bits) != 0; };
    // Delphi Round: halves to even, as nearbyint does in the default rounding mode.
    const int ShockMs = int(std::nearbyint((double(ADuration1) + double(ADuration2)) * 1000.0));

    // A shock in the vulnerable window, below the limit the set threshold gives.
    const int D = FThresholdICDVentricular ? FThresholdICDVentricular->GetValue() : CVentricularDFTInit;
    const double L = D >= 15 ? D - 3.75 : 0.75 * D;
    if (AEnergy >= CLowEnergy && AEnergy <= L && !Any(CFibrillating) && FEM &&
        FEM->TWaveShockWindowActive(ShockMs)) {
        Induce(CTWaveShock);
        return;
    }
    // A sub-threshold shock that began on the QRS of a tachycardia.
    const double R = RandomDFT(FThresholdICDVentricular.get(), CVentricularDFTInit);
    if (FECGContainer && FECGContainer->IsQRSActive(Now() - ShockMs) && Any(CQRSInducible) &&
        AEnergy >= 0.5 * R && AEnergy <= R) {
        Induce(CQRSShock);
        return;
    }

    const auto Effective = [&](const IThresholdICD* AThreshold, int AInit) {
        if (AThreshold) return IsShockEffective(*AThreshold, AImpedance, AEnergy, ADuration1, ADuration2);
        return AEnergy > AInit;
    };
    const bool Atrial = Effective(FThresholdICDAtrial.get(), CAtrialDFTInit);
    const bool Ventricular = Effective(FThresholdICDVentricular.get(), CVentricularDFTInit);
    if (Atrial && Ventricular) {
        if (FEM) FEM->DefiAction();
        if (FECGContainer) FECGContainer->AbortECG();
        if (FHeartRhythm) FHeartRhythm->CeaseRhythm(true, true, true);
        if (FAutoList) FAutoList->DefiAction();
    } else if (Atrial && Any(CAtrialShockable)) {
        if (FEM) FEM->DefiActionAtrium();
        if (FECGContainer) FECGContainer->AbortAtrialECG();
        if (FHeartRhythm) FHeartRhythm->CeaseRhythm(true, false, true);
        if (FAutoList) FAutoList->DefiActionAtrium();
    } else if (Ventricular && Any(CVentricularShockable)) {
        if (FEM) FEM->DefiActionVentricle();
        if (FECGContainer) FECGContainer->AbortVentricularECG();
        if (FHeartRhythm) FHeartRhythm->CeaseRhythm(false, true, true);
        if (FAutoList) FAutoList->DefiActionVentricle();
    }
    StartPostShockPatterns();
}

void TDefiAction::StartPostShockPatterns() {
    if (!FECGFactory) return;
    struct TStart {
        TECGLocationType Location;
        int Pattern, Sign;
    };
    static constexpr TStart CStarts[] = {
        {ltECGI, 280, 1},
        {ltDEFSVC, 280, -1},
        {ltECGII, 281, 1},
        {ltAtrialTip, 281, 1},
        {ltAtrialRing, 281, 1},
        {ltVentricularRightTip, 281, 1},
        {ltVentricularRightRing, 281, 1},
        {ltVentricularLeftTip, 281, 1},
        {ltVentricularLeftRing2, 281, 1},
        {ltVentricularLeftRing3, 281, 1},
        {ltVentricularLeftRing4, 281, 1},
        {ltCSPTip, 281, 1},
        {ltCSPRing, 281, 1},
        {ltDEFRV, 282, -1},
    };
    // The orientation travels in the T-wave delay argument.
    for (const auto& S : CStarts)
        FECGFactory->StartECG(S.Location, S.Pattern, CPostShockDelay, S.Sign, 0, 0);
}
