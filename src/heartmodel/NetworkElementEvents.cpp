// The element events of the network's elements: what their excitation starts on the ECG
// locations and publishes, the electrodes' paces, the demo pacemaker's atrial stimulus, the
// re-entry circuits and the early recurrences.
#include "ElementEvents.h"
#include "NetworkElements.h"

#include "core/HeartModelMessages.h"
#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

#include <cmath>

namespace {
// Restores a value when the scope ends, also on an error.
template <class T> class TRestore {
public:
    // Keeps a reference to AField, so the field must outlive the guard. AValue is the value
    // written back, not the field's value at construction.
    TRestore(T& AField, T AValue) : FField(AField), FValue(AValue) {}
    // Writes the saved value back whenever the guard leaves scope, on a normal return or while an
    // exception unwinds.
    ~TRestore() { FField = FValue; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& FField;
    T FValue;
};

// Passes APeriod on only when the connection toward element ATo is an ITachyConnection. A null
// connection or any other kind is left alone, since dynamic_cast then yields null.
void SetTachyRefractoryPeriod(TElement& AFrom, int ATo, int APeriod) {
    if (auto* T = dynamic_cast<ITachyConnection*>(AFrom.ConnectionTo(ATo))) T->SetRefractoryPeriod(APeriod);
}
} // namespace

// --- 1 sinus node ---

void TTissueElement1::BeginOfRefractory() {
    TTissueElement::BeginOfRefractory();
    // Without an events object, only the base handling above runs.
    if (!FEvents) return;
    auto& E = *FEvents;
    // ECG curves start only when the element is automatic or the displayed rhythm is the
    // brady-tachy syndrome or paroxysmal atrial tachycardia. Otherwise the sinus node's excitation
    // draws nothing.
    if (!GetAuto() && !E.DisplayRhythmInSet({hrAtrialBradyTachySyndrom, hrParoxysmalAtrialTachy})) return;
    E.StartECGLimbLeadPAntegrade(false);
    E.StartECGLimbLeadAFlutter();
    E.StartECGLimbLeadAFib();
    E.StartECGIntraAtrialCSPKordavex(GetBeatToBeat());
}

// --- 2 right atrium ---

void TAStimTissueElement2::BeginOfRefractory() {
    TStimTissueElement::BeginOfRefractory();
    if (!FEvents) return;
    auto& E = *FEvents;
    const TKordavexTime T = Now();
    const int BB = GetBeatToBeat();
    FElementList->DoNotify(nkAtrialEvent, E.AtrialEvent(BB, T));
    // Pushes the no-rate deadline 5000 past this beat. CheckPremature sends empty atrial events
    // only once Now exceeds it, so a steady rhythm never triggers them.
    FTimeToSendNextAtriumRate = T + 5000;
    // Atrial overdrive pacing (80/min or faster) keeps a recurring fibrillation away.
    if (FERAF.Test(T, FElementList->GetERAF(), PacedByElectrode() && BB <= 750) && E.HeartRhythm())
        E.HeartRhythm()->AtrialFibrillation();
    const bool Paced = PacedByElectrode();
    if (Paced) {
        E.StartECGLimbLeadPPaced();
        E.StartECGIntraAtrialCSPKordavex(BB);
    }
    E.StartECGIntraAtrial(Paced, FInitiator, FActionPath.GetStartElement());
}

void TAStimTissueElement2::CheckPremature() {
    TStimTissueElement::CheckPremature();
    if (!FEvents) return;
    const TKordavexTime T = Now();
    // Every premature check lets the recurrence watcher see the current rhythms and the ERAF
    // setting, even when no beat occurs.
    FERAF.Watch(T, FEvents->Rhythms(), FElementList->GetERAF());
    // Without a beat for 5 s: an empty event every cycle, read as "no rate".
    if (T > FTimeToSendNextAtriumRate) FElementList->DoNotify(nkAtrialEvent, FEvents->EmptyAtrialEvent());
}

// Earliest time this element needs its next check: the watcher's next due time, or one past the
// rate deadline, because the empty event is sent only when T is strictly greater. A deadline of
// 10000 gives 10001.
TKordavexTime TAStimTissueElement2::OwnDue() const {
    return std::min(FERAF.NextWatch(), FTimeToSendNextAtriumRate + 1);
}

void TAStimTissueElement2::PrematureFired() {
    TStimTissueElement::PrematureFired();
    if (!FEvents) return;
    auto& E = *FEvents;
    E.StartECG(ltAtrialTip, 0);
    const TDeviceTypeEnum D = E.DeviceType();
    if (D == dtStandard || D == dtBiventricular || D == dtQuadripolar) {
        E.StartECG(ltVentricularRightRing, 412);
        E.StartECG(ltAtrialTip, 409);
    }
    E.StartECGLimbLeadPAntegrade(true);
    E.StartECGIntraAtrialCSPKordavex(GetBeatToBeat());
}

// --- 3 low right atrium, 5 left atrium ---

void TTissueElement3::BeginOfRefractory() {
    TTissueElement::BeginOfRefractory();
    // Only an excitation arriving from element 6 draws the retrograde P wave. Any other initiator
    // returns after the base handling.
    if (!FEvents || FInitiator != 6) return;
    FEvents->StartECGLimbLeadPRetrograde();
    FEvents->StartECGIntraAtrialCSPKordavex(GetBeatToBeat());
}

void TTissueElement3::Propagate(int AInitiator) {
    // An atrial tachycardia from the left atrium stays there.
    if (FActionPath.GetStartElement() == 5 && FEvents && FEvents->ContainsRhythm(hrAtrialTachy)) return;
    TTissueElement::Propagate(AInitiator);
}

void TTissueElement5::BeginOfRefractory() {
    TTissueElement::BeginOfRefractory();
    if (!FEvents) return;
    auto& E = *FEvents;
    // Here initiators 6 and 31 both give the retrograde P wave, whereas element 3 reacts to 6
    // alone.
    if (FInitiator == 6 || FInitiator == 31) {
        E.StartECGLimbLeadPRetrograde();
        E.StartECGIntraAtrialCSPKordavex(GetBeatToBeat());
    }
    if (GetAuto()) {
        E.StartECGLimbLeadAFlutter();
        E.StartECGLimbLeadAFib();
        E.StartECGIntraAtrialCSPKordavex(GetBeatToBeat());
    }
}

// --- 6, 7 AV node ---

void TConnectionElement6::DoAction(int AInitiator) {
    // The base DoAction is skipped entirely. So while atrial flutter is among the rhythms, an
    // excitation whose path began at element 5 is not passed on through this element.
    if (FActionPath.GetStartElement() == 5 && FEvents && FEvents->ContainsRhythm(hrAtrialFlutter)) return;
    TConnectionElement::DoAction(AInitiator);
}

int TConnectionElement7::GetRefractoryPeriod() {
    const int Start = FActionPath.GetStartElement();
    // Shortened period of beat-to-beat minus 10 (a beat of 600 gives 590). It applies only when
    // the path began at 28, 30 or 32, the block toward 6 is set and the element list's ratio is
    // negative; otherwise the base period is used.
    if ((Start == 28 || Start == 30 || Start == 32) && GetBlockTo(6) &&
        FElementList->RatioAtrioVentricularRate() < 0)
        return GetBeatToBeat() - 10;
    return TConnectionElement::GetRefractoryPeriod();
}

// --- 22 right ventricle ---

void TTissueElement22::BeginOfRefractory() {
    TTissueElement::BeginOfRefractory();
    if (!FEvents) return;
    auto& E = *FEvents;
    const TKordavexTime T = Now();
    const int BB = GetBeatToBeat();
    FElementList->DoNotify(nkRightVentricularEvent, E.RightVentricularEvent(BB, T));
    FTimeToSendNextVentricleRate = T + 5000;
    // Limb QRS and T waves come from here only outside the six ventricular tachyarrhythmias. Right
    // bundle branch block is tested first, so with both blocks set the right-sided shapes win.
    if (!E.RhythmInSet(TElementEvents::CSixVentricularTachyarrhythmias)) {
        if (FElementList->GetRBBB()) {
            E.StartECGLimbLeadQRSRSB();
            E.StartECGLimbLeadTWaveRSB(BB);
        } else if (FElementList->GetLBBB()) {
            E.StartECGLimbLeadQRSLSB(FActionPath.ElementInPath(40), BB);
            E.StartECGLimbLeadTWaveLSB(BB);
        } else {
            E.StartECGLimbLeadQRS();
            E.StartECGLimbLeadTWave(BB);
        }
    }
    if (FInitiator == 23 || FInitiator == 25)
        E.StartECGFarfieldTachy();
    else
        E.StartECGFarfieldNorm();
    E.StartECGIntraQRSCSPKordavex(BB);
}

void TTissueElement22::CheckPremature() {
    TTissueElement::CheckPremature();
    if (FEvents && Now() > FTimeToSendNextVentricleRate)
        FElementList->DoNotify(nkRightVentricularEvent, FEvents->EmptyRightVentricularEvent());
}

// --- 23 right ventricular lead site ---

void TRVStimTissueElement23::BeginOfRefractory() {
    TStimTissueElement::BeginOfRefractory();
    // The adjusted period goes to the connections toward 38 and 39 before the events check, so it
    // is set even without an events object.
    const int RP = GetAdjustedRefractoryPeriod();
    SetTachyRefractoryPeriod(*this, 38, RP);
    SetTachyRefractoryPeriod(*this, 39, RP);
    if (!FEvents) return;
    auto& E = *FEvents;
    const TKordavexTime T = Now();
    const int BB = GetBeatToBeat();
    // Ventricular overdrive pacing keeps a recurring fibrillation away.
    const bool Overdrive = FActionPath.ElementsInPath({27, 28}) && BB <= 750;
    if (FERVT.Test(T, FElementList->GetERVT(), Overdrive) && E.HeartRhythm())
        E.HeartRhythm()->VentricularFibrillation(vfAuto);
    const bool Paced = PacedByElectrode();
    const int Start = FActionPath.GetStartElement();
    if (Paced) {
        E.StartECGLimbLeadQRSrvPaced(Start);
        E.StartECGLimbLeadTWavePaced(BB, Start);
    }
    if (GetAuto()) {
        E.StartECGLimbLeadTorsade();
        E.StartECGLimbLeadVFlutter();
        E.StartECGLimbLeadVFib(false);
    }
    E.StartECGLimbLeadPolyVT(false);
    if (E.ContainsRhythm(hrRVTachy) && E.StartECGLimbLeadQRSrvES()) E.StartECGLimbLeadTWavervES(BB);
    if (GetAuto() && !E.RhythmInSet(TElementEvents::CSixVentricularTachyarrhythmias)) {
        E.StartECGLimbLeadQRSLSB(FActionPath.ElementInPath(40), BB);
        E.StartECGLimbLeadTWaveLSB(BB);
    }
    E.StartECGIntraRV(Paced, GetAuto(), Start, BB);
    E.StartECGIntraQRSCSPKordavex(BB);
}

void TRVStimTissueElement23::CheckPremature() {
    TStimTissueElement::CheckPremature();
    if (FEvents) FERVT.Watch(Now(), FEvents->Rhythms(), FElementList->GetERVT());
}

void TRVStimTissueElement23::DoAction(int AInitiator) {
    // Read before the base DoAction, so the pace below is reported only on the step from not
    // refractory to refractory, not for an excitation that meets a refractory element.
    const bool WasRefractory = FRefractory;
    TStimTissueElement::DoAction(AInitiator);
    // A stored line delay toward 22 is put back after the base DoAction and then cleared, so it is
    // restored only once; zero means nothing is stored.
    if (FOldDelay != 0) {
        SetLineDelayTo(22, FOldDelay);
        FOldDelay = 0;
    }
    if (!WasRefractory && FRefractory && PacedByElectrode() && FEvents) {
        const int Origin = FActionPath.GetStartElement();
        // A pace whose path began at element 34 is reported as coming from 28; other origins pass
        // unchanged.
        FElementList->DoNotifyPace(FEvents->MPPace(Origin == 34 ? 28 : Origin, Now()));
    }
}

// --- 24 right ventricular outflow ---

void TTissueElement24::PrematureFired() {
    TStimTissueElement::PrematureFired();
    // Runs before the events check, so it happens even without an events object.
    FElementList->StartPMT();
    if (!FEvents) return;
    auto& E = *FEvents;
    // When the QRS start reports false, T waves are neither stopped nor restarted and the CS curve
    // is not started.
    if (!E.StartECGLimbLeadQRSrvES()) return;
    // Running T waves on the surface locations are stopped first, so the ectopic T wave replaces
    // them.
    E.StopTWaves(TElementEvents::CSurfaceLocations);
    E.StartECGLimbLeadTWavervES(GetBeatToBeat());
    E.StartECGIntraQRSCSPKordavex(GetBeatToBeat());
}

// --- 25 left ventricle ---

void TAltStimTissueElement25::BeginOfRefractory() {
    TStimTissueElement::BeginOfRefractory();
    // Element 25 passes its period only to the connection toward 39, whereas element 23 serves
    // both 38 and 39.
    SetTachyRefractoryPeriod(*this, 39, GetAdjustedRefractoryPeriod());
    if (!FEvents) return;
    auto& E = *FEvents;
    const TKordavexTime T = Now();
    const int BB = GetBeatToBeat();
    FElementList->DoNotify(nkLeftVentricularEvent, E.LeftVentricularEvent(BB, T));
    if (GetAuto() && !E.RhythmInSet(TElementEvents::CSixVentricularTachyarrhythmias)) {
        E.StartECGLimbLeadQRSRSB();
        E.StartECGLimbLeadTWaveRSB(BB);
    }
    E.StartECGLimbLeadTorsade();
    E.StartECGLimbLeadVFlutter();
    E.StartECGLimbLeadVFib(true);
    E.StartECGLimbLeadPolyVT(true);
    // An escape rhythm from the left ventricle during complete AV block shows as left ectopics.
    const bool AVBlockIII = E.AVBlock() == avbIII;
    // A left ectopic QRS is drawn when LV tachycardia is present. It is also drawn when the
    // element is automatic, the rhythm is sinus, sinus brady, sinus arrest or idioventricular, and
    // the AV block is third degree.
    if (E.ContainsRhythm(hrLVTachy) ||
        (GetAuto() && E.RhythmInSet({hrSinus, hrSinusBrady, hrSinusArrest, hrIdioVentricular}) &&
         AVBlockIII)) {
        if (E.StartECGLimbLeadQRSlvES()) E.StartECGLimbLeadTWavelvES(BB);
    }
    E.StartECGIntraQRSCSPKordavex(BB);
}

// --- 26 left ventricular lead site ---

void TLVStimTissueElement26::BeginOfRefractory() {
    TStimTissueElement::BeginOfRefractory();
    if (!FEvents) return;
    auto& E = *FEvents;
    const int BB = GetBeatToBeat();
    const bool Paced = PacedByElectrode();
    const int Start = FActionPath.GetStartElement();
    if (Paced) {
        E.StartECGLimbLeadQRSlvPaced(Start);
        E.StartECGLimbLeadTWavePaced(BB, Start);
    }
    // The delta wave appears only when the initiator is element 31 and none of the six ventricular
    // tachyarrhythmias is running.
    if (FInitiator == 31 && !E.RhythmInSet(TElementEvents::CSixVentricularTachyarrhythmias)) {
        // Pre-excitation through the accessory pathway.
        E.StartECGLimbLeadQRSDelta();
        E.StartECGLimbLeadTWave(BB);
    }
    E.StartECGIntraLV(Paced, GetAuto(), Start, BB);
    E.StartECGIntraQRSCSPKordavex(BB);
}

void TLVStimTissueElement26::DoAction(int AInitiator) {
    const bool WasRefractory = FRefractory;
    TStimTissueElement::DoAction(AInitiator);
    if (!WasRefractory && FRefractory && PacedByElectrode() && FEvents)
        FElementList->DoNotifyPace(FEvents->MPPace(FActionPath.GetStartElement(), Now()));
}

void TLVStimTissueElement26::PrematureFired() {
    TStimTissueElement::PrematureFired();
    if (!FEvents || !FEvents->StartECGLimbLeadQRSlvES()) return;
    FEvents->StopTWaves(TElementEvents::CSurfaceLocations);
    FEvents->StartECGLimbLeadTWavelvES(GetBeatToBeat());
}

// --- 41 conduction-system pacing site ---

void TConnectionElement41::BeginOfRefractory() {
    TStimTissueElement::BeginOfRefractory();
    if (!FEvents) return;
    FEvents->StartECGIntraCSPKordavex(PacedByElectrode(), GetBeatToBeat());
    if (FInitiator == 42) {
        // Non-selective capture: the local myocardium is excited with the conduction system.
        FEvents->StartECGLimbLeadQRSDelta();
        FEvents->StartECGLimbLeadTWave(GetBeatToBeat());
    }
}

// --- Electrodes ---

void TElectrodeElement27::AfterPace(int AInitiator) {
    // A box pace always, a demo pace only from the atrial stimulus.
    if (FEvents && (AInitiator == -1 || AInitiator == 29)) FEvents->StartECGCrossTalk();
}

// The connection delayed for the second cathode fires before the first cathode's own DoAction.
// FOrigin1 stays set afterwards for DrawPart, while FOrigin2 is cleared at the end.
void TElectrodeElement32::InjectHWPace(int AOrigin1, int, bool AEffective1, int AOrigin2, bool AEffective2,
                                       bool ABipolar) {
    FOrigin1 = AOrigin1;
    FOrigin2 = AOrigin2;
    FActionPath.Clear();
    // FDelayedMPPConnection counts from 1, so zero or less means there is no delayed connection. C
    // is unblocked only for this one action, and TReblock's destructor blocks it again even if
    // DoAction throws.
    if (AEffective2 && FDelayedMPPConnection > 0) {
        // The second cathode's capture reaches 26 two milliseconds after the first.
        auto& C = *FConnectionList[size_t(FDelayedMPPConnection - 1)];
        C.SetBlock(false);
        struct TReblock {
            TBaseConnection& Connection;
            ~TReblock() { Connection.SetBlock(true); }
        } Reblock{C};
        TActionPath Path;
        Path.AddElement(AOrigin2 + 26);
        C.DoAction(0, Path);
    }
    if (AEffective1) {
        // The paced element learns which cathode paced from the start of the path (32..35).
        TRestore<int> Index(FIndex, 32);
        FIndex = AOrigin1 + 26;
        DoAction(0);
    } else {
        // An ineffective first cathode makes the electrode refractory without propagating an
        // excitation.
        SetRefractory(true);
    }
    if (FEvents && FEvents->Container()) FEvents->Container()->Pace(3, psHardware, ABipolar);
    FOrigin2 = 0;
}

namespace {
// The left ventricular lead's six parts: the tip (110), the rings (112..114) and the lead body
// (115, 118). Cathode 6 is the tip, 7..9 the rings.
constexpr int CLVLeadParts[] = {110, 112, 113, 114, 115, 118};

// Made once: drawing allocates nothing.
struct TLVLeadPictures {
    std::array<TMessagePtr, 6> Whole;    // all six parts in one colour
    std::array<TMessagePtr, 4> Cathode;  // the pacing cathode's part, stimulated
    std::array<TMessagePtr, 4> Rest;     // the rest of the lead
    std::array<TMessagePtr, 6> SecondRV; // element 33's two parts
    // Whole and SecondRV hold one message per colour index 0..5, so the colour DrawPart uses as an
    // index must be below six. Cathode and Rest hold one message per cathode 6..9.
    TLVLeadPictures() {
        const TIntArray All(std::begin(CLVLeadParts), std::end(CLVLeadParts));
        for (size_t C = 0; C < Whole.size(); ++C) {
            Whole[C] = std::make_shared<const TDrawPartMessage>(All, THeartColor(C));
            SecondRV[C] = std::make_shared<const TDrawPartMessage>(TIntArray{116, 117}, THeartColor(C));
        }
        for (size_t K = 0; K < 4; ++K) {
            TIntArray Others;
            for (int P : CLVLeadParts)
                if (P != CLVLeadParts[K]) Others.push_back(P);
            Cathode[K] = std::make_shared<const TDrawPartMessage>(TIntArray{CLVLeadParts[K]}, colStim);
            Rest[K] = std::make_shared<const TDrawPartMessage>(std::move(Others), colStimLV);
        }
    }
};
const TLVLeadPictures& LeadPictures() {
    // Built on the first call and shared afterwards; a function-local static is initialised once
    // even with concurrent callers.
    static const TLVLeadPictures P;
    return P;
}
} // namespace

void TElectrodeElement32::DrawPart(THeartColor AColor) {
    const auto& P = LeadPictures();
    // The whole lead is drawn in one colour unless it is stimulated by cathode 6..9. FOrigin1 7,
    // for example, draws part 112 stimulated and parts 110, 113, 114, 115 and 118 in the lead
    // colour.
    if (AColor != colStim || FOrigin1 < 6 || FOrigin1 > 9) {
        FElementList->DoNotify(nkDrawPart, P.Whole[size_t(AColor)]);
        return;
    }
    // The pacing cathode's part stimulated, the rest of the lead in the lead's own colour.
    FElementList->DoNotify(nkDrawPart, P.Cathode[size_t(FOrigin1 - 6)]);
    FElementList->DoNotify(nkDrawPart, P.Rest[size_t(FOrigin1 - 6)]);
}

void TElectrodeElement33::DrawPart(THeartColor AColor) {
    FElementList->DoNotify(nkDrawPart, LeadPictures().SecondRV[size_t(AColor)]);
}

// --- 29 demo pacemaker atrial stimulus ---

void TPaceMakerElement29::DoAction(int AInitiator) {
    // The element joins the path even when a refractory period stops the action below.
    FActionPath.AddElement(FIndex);
    const auto* PM = FEvents ? FEvents->PaceMaker().get() : nullptr;
    const TPacemakerMode Mode = PM ? PM->GetMode() : pmOff;
    if (FRefractory) {
        // A sensed atrial event in the refractory period of a sensed one is tracked late.
        if ((Mode == pmDDD || Mode == pmDDD0V) && FInitiator == 27) FWenckeActive = !FWenckeActive;
        return;
    }
    if (FAutoElement && !FAuto) FAutoElement->ReTrigger(false);
    FInitiator = AInitiator;
    SetRefractory(true);
    FWenckeActive = false;
    // In DDI, only this element's own stimulus (initiator 0) retriggers the demo pacemaker's
    // ventricular auto element.
    if (Mode == pmDDI && FInitiator == 0 && FEvents && FEvents->AutoList())
        if (auto V = FEvents->AutoList()->GetAutoDemoPMVentricle()) V->ReTrigger(false);
    for (auto& C : FConnectionList) {
        // DDI does not track: a sensed event does not start the AV delay.
        if (Mode == pmDDI && FInitiator != 0 && C->GetActionElementIdx() == 30) continue;
        C->DoAction(AInitiator, FActionPath);
    }
}

void TPaceMakerElement29::SetRefractory(bool AValue) {
    const bool Ending = !AValue && FRefractory;
    TPaceMakerElement::SetRefractory(AValue);
    if (Ending && FWenckeActive) {
        FWenckeActive = false;
        // The pending late tracking runs once the base call has cleared refractoriness, so
        // DoAction takes its non-refractory path. The flag is cleared first, and DoAction clears
        // it again.
        DoAction(27);
    }
}

void TPaceMakerElement29::Reset() {
    TPaceMakerElement::Reset();
    FWenckeActive = false;
}

// --- 38, 39 re-entry circuits ---

int TTachyCircuitElement::GetRefractoryPeriod() {
    // The period follows the auto element's interval at 76 %, capped by the initial period. An
    // interval of 400 gives 304, but with an initial period of 280 the result is 280.
    if (FAutoElement)
        return std::min(RoundHalfEven(FAutoElement->GetInterval() * 0.76), FInitialRefractoryPeriod);
    return FInitialRefractoryPeriod;
}

void TTachyCircuitElement::SetRefractory(bool AValue) {
    // After the base change, the adjusted period is pushed to the connection toward 23, and for
    // element 39 also toward 25. This mirrors what 23 and 25 send to the circuits.
    TiATPElement::SetRefractory(AValue);
    const int RP = GetAdjustedRefractoryPeriod();
    SetTachyRefractoryPeriod(*this, 23, RP);
    if (FIndex == 39) SetTachyRefractoryPeriod(*this, 25, RP);
}

void TTachyCircuitElement::BeginOfRefractory() {
    TiATPElement::BeginOfRefractory();
    if (!FEvents) return;
    const bool Right = FIndex == 38;
    const int Start = FActionPath.GetStartElement();
    // Element 28 counts as the pacing electrode for both circuits, element 32 only for the left
    // one (39).
    const bool FromPacingElectrode = Start == 28 || (!Right && Start == 32);
    if (!FromPacingElectrode || !FElementList->GetUseNewATPResponse()) return;
    if (!FEvents->ContainsRhythm(Right ? hrRVTachy : hrLVTachy)) return;
    const double Interval = FAutoElement ? FAutoElement->GetInterval() : 0.0;
    // Without an auto element or with a zero interval, the ratio is 1.0, which lies outside the
    // window, so the miss is journalled. An interval of 400 with a beat of 310 gives 0.775, inside
    // the 0.76..0.8 window.
    const double Ratio = Interval > 0 ? double(GetBeatToBeat()) / Interval : 1.0;
    if (Ratio >= 0.76 && Ratio <= 0.8) {
        if (const auto& Chances = FEvents->ATPChances())
            Chances->StartVentricularRhythm(Right ? "Right iATP" : "Left iATP");
        return;
    }
    TKordavexFactory::Journal()->Write(
        std::string(Right ? "Right iATP - Pace Window Missed: " : "Left iATP - Pace Window Missed: ") +
            std::to_string(Now() - FEndOfRefractoryPeriod2),
        1);
}

void TTachyCircuitElement::Propagate(int AInitiator) {
    // The left circuit passes on only its own excitations.
    if (FIndex == 39 && AInitiator != 0) return;
    TiATPElement::Propagate(AInitiator);
}

// --- Drive trains ---

IDriveTrain* TAStimTissueElement2::DriveTrain() const {
    // Each drive train is null without events. The right ventricular site asks with false, the
    // left with true.
    return FEvents ? FEvents->AtrialDriveTrain() : nullptr;
}
IDriveTrain* TRVStimTissueElement23::DriveTrain() const {
    return FEvents ? FEvents->VentricularDriveTrain(false) : nullptr;
}
IDriveTrain* TLVStimTissueElement26::DriveTrain() const {
    return FEvents ? FEvents->VentricularDriveTrain(true) : nullptr;
}

bool TRVStimTissueElement23::DoAuto() {
    // The ventricular drive train's counters are reset before each automatic action of element 23.
    if (IDriveTrain* Train = DriveTrain()) Train->ResetCounters();
    return TStimTissueElement::DoAuto();
}

bool TTachyCircuitElement38::DoAuto() {
    // Circuit 38 resets the atrial drive train's counters before its automatic action.
    if (IDriveTrain* Train = FEvents ? FEvents->AtrialDriveTrain() : nullptr) Train->ResetCounters();
    return TTachyCircuitElement::DoAuto();
}
