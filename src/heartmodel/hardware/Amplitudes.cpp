/*
 * Keeps each electrode's amplitude setting and the scale factor derived from it. It filters
 * commanded ordinals against the accepted range, links shock channels to an optional
 * impedance-defect interface, and lets the fibrillation tip follow rhythm changes.
 */
#include "Amplitudes.h"

#include "interfaces/Messages.h"
#include "interfaces/NotificationKinds.h"

// FBaseScale is computed from FFloatValue and FScaleRef, so both must stay declared before it.
// With reference 4.0 mV, a 2 mV setting gives factor 0.5.
TAmplitude::TAmplitude(int AChannel, double AScaleRef, TAmplitudeEnum AValueInit, TAmplitudeRange AAccepted)
    : THardWareClass(AChannel), FScaleRef(AScaleRef), FValue(AValueInit),
      FFloatValue(AmplitudeMillivolts(AValueInit)), FBaseScale(FFloatValue / FScaleRef),
      FValueInit(AValueInit), FAccepted(AAccepted) {}

bool TAmplitude::Accepts(int AValue) const {
    return (AValue >= FAccepted.Min && AValue <= FAccepted.Max) ||
           (FAccepted.Zero && AValue == int(am0000mV));
}

void TAmplitude::SetIntValue(int AValue) {
    if (Accepts(AValue)) SetValue(TAmplitudeEnum(AValue));
}

void TAmplitude::SetValue(TAmplitudeEnum AValue) {
    // This checks only the enum's ordinal bounds, not Accepts, so Reset and Update can set values
    // that SetIntValue would refuse.
    if (AValue < am0015mV || AValue > am0000mV) return;
    FValue = AValue;
    FFloatValue = AmplitudeMillivolts(AValue);
    FBaseScale = FFloatValue / FScaleRef;
}

void TAmplitudeDef::InitializeInterfaceLinks() {
    TAmplitude::InitializeInterfaceLinks();
    FDefiImp = TKordavexFactory::GetInterface<IImpedanceDefectICD>(false);
}

void TAmplitudeDef::FinalizeInterfaceLinks() {
    FDefiImp.reset();
    TAmplitude::FinalizeInterfaceLinks();
}

void TAmplitudeAFibTip::Initialize() {
    // The rhythm manager outlives the links; the subject holds a reference that does not own.
    auto Rhythm = TKordavexFactory::GetInterface<IHeartRhythm>(false);
    FRhythmChanged = Rhythm ? Rhythm->GetOnRhythmChanged() : nullptr;
    // Self does not own this object, so the detach in FinalizeInterfaceLinks must come before the
    // object is destroyed.
    if (FRhythmChanged) FRhythmChanged->Attach(Self());
}

void TAmplitudeAFibTip::FinalizeInterfaceLinks() {
    if (FRhythmChanged) FRhythmChanged->Detach(Self());
    FRhythmChanged.reset();
    TAmplitudeAV::FinalizeInterfaceLinks();
}

void TAmplitudeAFibTip::Update(const TGUID& AGuid, const TMessagePtr& AData) {
    if (AGuid != nkRhythmChanged) return;
    auto M = std::dynamic_pointer_cast<const IRhythmMessage>(AData);
    if (!M) return;
    THeartRhythms Display;
    Display.Bits = M->DisplayRhythms();
    if (Display.Contains(hrAtrialFibrillation) || Display.Contains(hrCombinedAFibAFlut)) SetValue(am0120mV);
}
