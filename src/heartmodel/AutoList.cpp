/*
 * Implements the list that holds the links to the seven automatic centres and drives them as a
 * group. QueryAction polls every centre in a fixed order and skips those not due. Rhythm programs
 * start arrhythmias by setting rates or intervals and restarting centres, and most stop them with
 * ResetRhythm. The list also supplies rhythm-dependent sinus rate limits, spreads after-shock
 * asystole over the centres, keeps the atria in step under flutter or fibrillation, and applies
 * demo pacemaker settings to both stimulus centres. Changes go out through one combined subject
 * via DoNotify.
 */
#include "AutoList.h"

#include "Auto.h"
#include "Element.h"

#include <algorithm>

// DoNotify publishes through this subject; the centres reach it through their FAutoList link.
TAutoList::TAutoList() : FOnAutoListChanged(MakeCombinedSubject()) {}

void TAutoList::InitializeInterfaceLinks() {
    FDeviceType = TKordavexFactory::GetInterface<IDeviceType>(false);
    FHeartRhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    // The seven centres are part of the engine: a missing one is an error.
    FAutoSinus = TKordavexFactory::GetInterface<IAutoSinus>(true);
    FAutoAVNode = TKordavexFactory::GetInterface<IAutoAVNode>(true);
    FAutoLeftVentricle = TKordavexFactory::GetInterface<IAutoLeftVentricle>(true);
    FAutoRightVentricle = TKordavexFactory::GetInterface<IAutoRightVentricle>(true);
    FAutoLeftAtrium = TKordavexFactory::GetInterface<IAutoLeftAtrium>(true);
    FAutoDemoPMAtrium = TKordavexFactory::GetInterface<IAutoDemoPMAtrium>(true);
    FAutoDemoPMVentricle = TKordavexFactory::GetInterface<IAutoDemoPMVentricle>(true);
    // QueryAction polls in this order: sinus, AV node, left and right ventricle, left atrium, then
    // the two pacemaker centres.
    FList = {FAutoSinus.get(),          FAutoAVNode.get(),     FAutoLeftVentricle.get(),
             FAutoRightVentricle.get(), FAutoLeftAtrium.get(), FAutoDemoPMAtrium.get(),
             FAutoDemoPMVentricle.get()};
    for (size_t I = 0; I < FList.size(); ++I)
        FOwn[I] = dynamic_cast<TAuto*>(FList[I]);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
    // The time link may stay empty, and then QueryAction calls every centre unconditionally.
    FTime.Attach(FSimState.get());
}

void TAutoList::Initialize() {
    Reset();
}

void TAutoList::FinalizeInterfaceLinks() {
    FList = {};
    FOwn = {};
    FTime.Attach(nullptr);
    FSimState.reset();
    FAutoSinus.reset();
    FAutoAVNode.reset();
    FAutoLeftVentricle.reset();
    FAutoRightVentricle.reset();
    FAutoLeftAtrium.reset();
    FAutoDemoPMAtrium.reset();
    FAutoDemoPMVentricle.reset();
    FDeviceType.reset();
    FHeartRhythm.reset();
}

void TAutoList::Reset() {
    for (IAuto* A : FList)
        if (auto* R = dynamic_cast<IReset*>(A)) R->Reset();
}

int TAutoList::GetSinusRateMaxRhythmDependent() const {
    const THeartRhythms R = Rhythms();
    // Maxima: 286 under flutter (60000 / 210, rounded) and 600 under fibrillation, so the atria's
    // shortest interval becomes about 209.8 or 100 ms.
    if (R.Contains(hrAtrialFlutter)) return RoundHalfEven(60000.0 / 210);
    if (R.Contains(hrAtrialFibrillation)) return 60000 / 100;
    return 245;
}

int TAutoList::GetSinusRateMinRhythmDependent() const {
    const THeartRhythms R = Rhythms();
    // Minima: 180 under flutter, 400 under fibrillation, otherwise 2 per minute; TAutoAtrium turns
    // these into longest intervals of about 333.3, 150 and 30000 ms.
    if (R.Contains(hrAtrialFlutter)) return RoundHalfEven(60000.0 / 333);
    if (R.Contains(hrAtrialFibrillation)) return 60000 / 150;
    return 2;
}

int TAutoList::GetAfterShockAsystole() const {
    // The centres store milliseconds; this reports whole seconds, truncated.
    return FAutoSinus->GetAfterShockAsystole() / 1000;
}

void TAutoList::DoNotify(const TGUID& AGuid, const TMessagePtr& AData) {
    FOnAutoListChanged->Notify(AGuid, AData);
}

void TAutoList::SetAfterShockAsystole(int AValue) {
    // Clamped in seconds, then staggered in 200 ms steps. Example, with 3 within the limits: sinus
    // 3000, left atrium 3200, AV node 3400, both ventricles 3600 ms, so the centres resume from
    // atria to ventricles.
    const int Ms = std::clamp(AValue, GetAfterShockAsystoleMin(), GetAfterShockAsystoleMax()) * 1000;
    FAutoSinus->SetAfterShockAsystole(Ms);
    FAutoLeftAtrium->SetAfterShockAsystole(Ms + 200);
    FAutoAVNode->SetAfterShockAsystole(Ms + 400);
    FAutoRightVentricle->SetAfterShockAsystole(Ms + 600);
    FAutoLeftVentricle->SetAfterShockAsystole(Ms + 600);
}

int TAutoList::CalculateVFibInterval() {
    // Only the left ventricle's calculation is used.
    return FAutoLeftVentricle->CalculateFibInterval();
}

void TAutoList::DefiAction() {
    // The atrial centres are shocked before the ventricular ones.
    DefiActionAtrium();
    DefiActionVentricle();
}

void TAutoList::DefiActionAtrium() {
    FAutoSinus->DefiAction();
    FAutoLeftAtrium->DefiAction();
}

void TAutoList::DefiActionVentricle() {
    FAutoAVNode->DefiAction();
    FAutoRightVentricle->DefiAction();
    FAutoLeftVentricle->DefiAction();
}

void TAutoList::QueryAction() {
    // A centre of ours is asked only when it is due (the test its QueryAction starts with).
    const bool Timed = FTime.Attached();
    const TKordavexTime T = Timed ? FTime.Now() : 0;
    for (size_t I = 0; I < FList.size(); ++I) {
        if (TAuto* A = Timed ? FOwn[I] : nullptr) {
            if (A->DueAt(T)) A->QueryAction();
        } else {
            FList[I]->QueryAction();
        }
    }
}

void TAutoList::SetAtrialInterval(double AValue) {
    const THeartRhythms R = Rhythms();
    // FSettingAtrialInterval breaks the loop, because the sinus's SetInterval ends in
    // IntervalChanged, which calls back here. Outside flutter and fibrillation each atrial centre
    // keeps its own interval. The flag is cleared on an exception too.
    if (FSettingAtrialInterval || !(R.Contains(hrAtrialFlutter) || R.Contains(hrAtrialFibrillation))) return;
    FSettingAtrialInterval = true;
    try {
        FAutoSinus->SetInterval(AValue);
        FAutoLeftAtrium->SetInterval(AValue);
    } catch (...) {
        FSettingAtrialInterval = false;
        throw;
    }
    FSettingAtrialInterval = false;
}

void TAutoList::SetVRate(bool AFast, bool AUp) {
    // The right ventricle under RV tachycardia, otherwise the left.
    IAuto& V = Rhythms().Contains(hrRVTachy) ? static_cast<IAuto&>(*FAutoRightVentricle)
                                             : static_cast<IAuto&>(*FAutoLeftVentricle);
    if (AFast)
        V.ChangeRateFast(AUp);
    else
        V.IncrementRateBy(AUp ? 1 : -1);
    // Under ventricular flutter the right ventricle is then set to the left's rate, so both beat
    // at one rate.
    if (Rhythms().Contains(hrVentricularFlutter)) FAutoRightVentricle->SetRate(FAutoLeftVentricle->GetRate());
}

double TAutoList::GetVRate() const {
    return Rhythms().Contains(hrRVTachy) ? FAutoRightVentricle->GetRate() : FAutoLeftVentricle->GetRate();
}

// --- Rhythm programs ---

void TAutoList::Silence(IAuto& A, double AInterval) {
    // The program sets the interval and restarts the centre; the centre keeps firing, as it
    // drives the arrhythmia.
    A.SetInterval(AInterval);
    A.ResetDefiAndReTrigger();
}

void TAutoList::StartAtrialFibrillation() {
    // Both atrial centres run at the fibrillation interval; once the rhythm includes fibrillation,
    // the sinus walks its table on each firing.
    Silence(*FAutoLeftAtrium, AtrialFibrillationInterval());
    Silence(*FAutoSinus, AtrialFibrillationInterval());
}

void TAutoList::StopAtrialFibrillation() {
    FAutoLeftAtrium->ResetRhythm();
    FAutoSinus->ResetRhythm();
}

void TAutoList::StartAtrialFlutter() {
    Silence(*FAutoLeftAtrium, AtrialFlutterInterval());
    Silence(*FAutoSinus, AtrialFlutterInterval());
}

void TAutoList::StopAtrialFlutter() {
    FAutoLeftAtrium->ResetRhythm();
    FAutoSinus->ResetRhythm();
}

void TAutoList::StartAtrialTachy(int ARate) {
    FAutoSinus->ResetRhythm();
    // A rate of 0 selects the default tachycardia interval. The sinus was reset first, so it keeps
    // its normal rhythm.
    if (ARate == 0)
        FAutoLeftAtrium->SetInterval(AtrialTachyInterval());
    else
        FAutoLeftAtrium->SetRate(ARate);
    FAutoLeftAtrium->ResetDefiAndReTrigger();
}

void TAutoList::StopAtrialTachy() {
    FAutoLeftAtrium->ResetRhythm();
    FAutoSinus->ResetRhythm();
}

void TAutoList::StartAVBlockIIm() {
    // Fixed rates, each still clamped to the centre's limits. Stop returns the sinus to 68 and the
    // ventricles to their initial intervals.
    FAutoSinus->SetRate(78);
    FAutoLeftVentricle->SetRate(10);
    FAutoRightVentricle->SetRate(10);
}

void TAutoList::StopAVBlockIIm() {
    FAutoSinus->SetRate(68);
    FAutoLeftVentricle->ResetRhythm();
    FAutoRightVentricle->ResetRhythm();
}

void TAutoList::StartAVBlockIIIAsyst() {
    // Only the sinus and AV node stop; the ventricular centres keep running.
    FAutoSinus->SetActive(false);
    FAutoAVNode->SetActive(false);
}

void TAutoList::StopAVBlockIIIAsyst() {
    FAutoSinus->SetActive(true);
    FAutoAVNode->SetActive(true);
}

void TAutoList::StartAVNodeReentryTachy(int ARate) {
    FAutoAVNode->SetRate(ARate);
    FAutoAVNode->ResetDefiAndReTrigger();
}

void TAutoList::StopAVNodeReentryTachy() {
    FAutoAVNode->ResetRhythm();
}

void TAutoList::StartIdioVentricularRhythm() {
    // Sinus at 21 and AV node at 36 per minute, both below the left ventricle's 41, so the left
    // ventricle is the fastest centre.
    FAutoSinus->SetRate(21);
    FAutoSinus->ResetDefiAndReTrigger();
    FAutoAVNode->SetRate(36);
    FAutoAVNode->ResetDefiAndReTrigger();
    FAutoLeftVentricle->SetRate(41);
    FAutoLeftVentricle->ResetDefiAndReTrigger();
}

void TAutoList::StopIdioVentricularRhythm() {
    FAutoSinus->ResetRhythm();
    FAutoAVNode->ResetRhythm();
    FAutoLeftVentricle->ResetRhythm();
}

void TAutoList::StartLVTachy(int ARate) {
    FAutoLeftVentricle->SetRate(ARate);
    FAutoLeftVentricle->ResetDefiAndReTrigger();
}

void TAutoList::StopLVTachy() {
    FAutoLeftVentricle->ResetRhythm();
}

void TAutoList::StartRVTachy(int ARate) {
    FAutoRightVentricle->SetRate(ARate);
    FAutoRightVentricle->ResetDefiAndReTrigger();
}

void TAutoList::StopRVTachy() {
    FAutoRightVentricle->ResetRhythm();
}

void TAutoList::StartPolymorphousVT() {
    Silence(*FAutoLeftVentricle, PolymorphousVTInterval());
    Silence(*FAutoRightVentricle, PolymorphousVTInterval());
}

void TAutoList::StopPolymorphousVT() {
    FAutoLeftVentricle->ResetRhythm();
    FAutoRightVentricle->ResetRhythm();
}

void TAutoList::StartTorsadeDePointes() {
    Silence(*FAutoLeftVentricle, TorsadeInterval());
    Silence(*FAutoRightVentricle, TorsadeInterval());
}

void TAutoList::StopTorsadeDePointes() {
    FAutoLeftVentricle->ResetRhythm();
    FAutoRightVentricle->ResetRhythm();
}

void TAutoList::StartVentricularFibrillation() {
    Silence(*FAutoLeftVentricle, VentricularFibrillationInterval());
    Silence(*FAutoRightVentricle, VentricularFibrillationInterval());
}

void TAutoList::StopVentricularFibrillation() {
    FAutoLeftVentricle->ResetRhythm();
    FAutoRightVentricle->ResetRhythm();
}

void TAutoList::StartVentricularFlutter() {
    Silence(*FAutoLeftVentricle, VentricularFlutterInterval());
    Silence(*FAutoRightVentricle, VentricularFlutterInterval());
}

void TAutoList::StopVentricularFlutter() {
    FAutoLeftVentricle->ResetRhythm();
    FAutoRightVentricle->ResetRhythm();
}

void TAutoList::StartSinusArrest() {
    FAutoSinus->SetActive(false);
    FAutoLeftAtrium->SetActive(false);
}

void TAutoList::StopSinusArrest() {
    // Activated first, so ResetRhythm's reschedule finds the centre active and sets a real time.
    FAutoSinus->SetActive(true);
    FAutoSinus->ResetRhythm();
    FAutoLeftAtrium->SetActive(true);
    FAutoLeftAtrium->ResetRhythm();
}

void TAutoList::StartSinusBrady(int ARate) {
    FAutoSinus->SetRate(ARate);
    FAutoSinus->ResetDefiAndReTrigger();
}

void TAutoList::StartSinusRhythm(int ARate) {
    FAutoSinus->SetRate(ARate);
    FAutoSinus->ResetDefiAndReTrigger();
    // Also resets the other four centres, ending any arrhythmia they drove.
    FAutoAVNode->ResetRhythm();
    FAutoLeftVentricle->ResetRhythm();
    FAutoRightVentricle->ResetRhythm();
    FAutoLeftAtrium->ResetRhythm();
}

void TAutoList::StartSinusTachy(int ARate) {
    FAutoSinus->SetRate(ARate);
    FAutoSinus->ResetDefiAndReTrigger();
}

void TAutoList::StartTempAsystole() {
    // Only the five heart centres; the pacemaker centres keep running. A repeated start keeps the
    // state each centre saved first.
    for (IAuto* A :
         {static_cast<IAuto*>(FAutoSinus.get()), static_cast<IAuto*>(FAutoAVNode.get()),
          static_cast<IAuto*>(FAutoLeftVentricle.get()), static_cast<IAuto*>(FAutoRightVentricle.get()),
          static_cast<IAuto*>(FAutoLeftAtrium.get())})
        A->SetTempAsystole(true);
}

void TAutoList::StopTempAsystole() {
    for (IAuto* A :
         {static_cast<IAuto*>(FAutoSinus.get()), static_cast<IAuto*>(FAutoAVNode.get()),
          static_cast<IAuto*>(FAutoLeftVentricle.get()), static_cast<IAuto*>(FAutoRightVentricle.get()),
          static_cast<IAuto*>(FAutoLeftAtrium.get())})
        A->SetTempAsystole(false);
}

// --- Demo pacemaker ---

void TAutoList::StartPacemaker(bool ASetAtrialPMActiv, bool ASetVentriculaPMActiv, double AStimulationRate,
                               double AHysteresisRate, bool AHighRate) {
    // Rate is set before hysteresis. Here hysteresis is clamped only by the centre's own 20..120,
    // not by the stimulation rate as in SetHysteresisRate.
    const std::pair<IAutoDemoPM*, bool> Centres[] = {{FAutoDemoPMAtrium.get(), ASetAtrialPMActiv},
                                                     {FAutoDemoPMVentricle.get(), ASetVentriculaPMActiv}};
    for (auto [C, Active] : Centres) {
        C->SetRate(AStimulationRate, AHighRate);
        C->SetHysteresisRate(AHysteresisRate);
        C->SetActive(Active);
    }
}

void TAutoList::StopPacemaker() {
    for (IAutoDemoPM* C : {static_cast<IAutoDemoPM*>(FAutoDemoPMAtrium.get()),
                           static_cast<IAutoDemoPM*>(FAutoDemoPMVentricle.get())}) {
        // Deactivated before the reset, which also leaves the centre inactive and clears 50 Hz.
        C->SetActive(false);
        if (auto* R = dynamic_cast<IReset*>(C)) R->Reset();
    }
}

void TAutoList::Start50HzA() {
    FAutoDemoPMAtrium->Start50Hz();
}
void TAutoList::Start50HzV() {
    FAutoDemoPMVentricle->Start50Hz();
}
void TAutoList::Stop50HzA() {
    FAutoDemoPMAtrium->Stop50Hz();
}
void TAutoList::Stop50HzV() {
    FAutoDemoPMVentricle->Stop50Hz();
}

void TAutoList::SetStimulationRate(double AValue, bool AHighRate) {
    // Hysteresis is lowered first when it would exceed the new rate. Example: stimulation 75,
    // hysteresis 55, new rate 50 gives hysteresis clamp(50, 20, 75) = 50, then both centres pace
    // at 50.
    if (AValue < GetHysteresisRate()) SetHysteresisRate(AValue);
    FAutoDemoPMAtrium->SetRate(AValue, AHighRate);
    FAutoDemoPMVentricle->SetRate(AValue, AHighRate);
}

void TAutoList::SetHysteresisRate(double AValue) {
    // Bounded above by the current stimulation rate; the max keeps the bounds ordered when that
    // rate is below the minimum.
    const double V = std::clamp(AValue, double(GetHysteresisRateMin()),
                                std::max(double(GetHysteresisRateMin()), GetStimulationRate()));
    FAutoDemoPMAtrium->SetHysteresisRate(V);
    FAutoDemoPMVentricle->SetHysteresisRate(V);
}

double TAutoList::GetHysteresisRate() const {
    // The atrial centre stands for both, since each setter in this list updates the two together.
    return FAutoDemoPMAtrium->GetHysteresisRate();
}
int TAutoList::GetHysteresisRateInit() const {
    return FAutoDemoPMAtrium->GetHysteresisRateInit();
}
int TAutoList::GetHysteresisRateMax() const {
    // The current stimulation rate, rounded.
    return RoundHalfEven(GetStimulationRate());
}
int TAutoList::GetHysteresisRateMin() const {
    return FAutoDemoPMAtrium->GetHysteresisRateMin();
}
double TAutoList::GetStimulationRate() const {
    return FAutoDemoPMAtrium->GetRate();
}
int TAutoList::GetStimulationRateInit() const {
    return FAutoDemoPMAtrium->GetStimulationRateInit();
}
int TAutoList::GetStimulationRateMax() const {
    return FAutoDemoPMAtrium->GetStimulationRateMax();
}
int TAutoList::GetStimulationRateMin() const {
    return FAutoDemoPMAtrium->GetStimulationRateMin();
}
int TAutoList::GetV00StimulationRateMax() const {
    return FAutoDemoPMAtrium->GetV00StimulationRateMax();
}
