/*
 * Stores and clamps the user ECG settings and advances the three currents of injury on each Action
 * call. A current of injury is switched on with a start time. Its Progress then grows by one
 * percent per 3 s of simulated time until it passes 99 and turns itself off. Among the setters,
 * only the bundle branch block width notifies subscribers.
 */
#include "ECGSettings.h"

#include "core/HeartModelMessages.h"
#include "core/KordavexError.h"
#include "core/Subject.h"
#include "interfaces/NotificationKinds.h"

#include <algorithm>

TECGSettings::TECGSettings() : FOnSettingsChanged(MakeCombinedSubject()) {
    Reset();
}

void TECGSettings::InitializeInterfaceLinks() {
    FBlock = TKordavexFactory::GetInterface<IHeartBlock>(false);
    FSimState = TKordavexFactory::GetInterface<ISimState>(false);
}

void TECGSettings::FinalizeInterfaceLinks() {
    FBlock.reset();
    FSimState.reset();
}

void TECGSettings::Reset() {
    // The mains frequency and the T-wave switch of the surface leads survive a reset.
    FTWaveAmplitudeType = twNormal;
    // min(102, 80) gives 80; the min keeps the default inside the allowed range.
    FAPaceCrosstalkWidth = std::min(KAPaceCrosstalkWidthMax, 80);
    FBBBQRSReductionByMPP = false;
    FBBBQRSWidth = KBBBQRSWidthInit;
    FLeftPVCAmplitude = KPVCAmplitudeInit;
    FRightPVCAmplitude = KPVCAmplitudeInit;
    FAtrial = {};
    FVentricular = {};
    FConductionSystem = {};
}

int TECGSettings::GetBBBQRSWidth() const {
    // Without the block component no bundle branch block QRS is started: the set width applies.
    if (!FBlock) return FBBBQRSWidth;
    // With a block component, the set width applies only while a left or right bundle branch block
    // is active; otherwise 180 is reported.
    return FBlock->GetLBBB() || FBlock->GetRBBB() ? FBBBQRSWidth : KBBBQRSWidthNoBlock;
}

void TECGSettings::SetTWaveAmplitudeType(TWaveAmplitudeType AValue) {
    FTWaveAmplitudeType = AValue;
}

void TECGSettings::SetTWaveAmplitudeTypeIntValue(int AValue) {
    if (AValue >= 0 && AValue < EnumCount<TWaveAmplitudeType>()) {
        FTWaveAmplitudeType = TWaveAmplitudeType(AValue);
        return;
    }
    // An out-of-range value falls back to twNormal and is logged, not thrown.
    FTWaveAmplitudeType = twNormal;
    TKordavexFactory::ErrorLog()->Write(
        std::string("TECGSettings"),
        EKordavexError("SetTWaveAmplitudeTypeIntValue: " + std::to_string(AValue) +
                       " is no TWaveAmplitudeType value"));
}

void TECGSettings::SetAPaceCrosstalkWidth(int AValue) {
    // Clamped like the other widths: the crosstalk pattern divides by its width minus one.
    FAPaceCrosstalkWidth = std::clamp(AValue, KAPaceCrosstalkWidthMin, KAPaceCrosstalkWidthMax);
}

void TECGSettings::SetBBBQRSWidth(int AValue) {
    // Example: 250 is stored and announced as 220, and 60 as 80; subscribers receive the clamped
    // value.
    FBBBQRSWidth = std::clamp(AValue, KBBBQRSWidthMin, KBBBQRSWidthMax);
    FOnSettingsChanged->Notify(nkBBBQRSWidth, std::make_shared<TDataMessage<int>>(FBBBQRSWidth));
}

void TECGSettings::SetLeftPVCAmplitude(int AValue) {
    FLeftPVCAmplitude = std::clamp(AValue, KPVCAmplitudeMin, KPVCAmplitudeMax);
}

void TECGSettings::SetRightPVCAmplitude(int AValue) {
    FRightPVCAmplitude = std::clamp(AValue, KPVCAmplitudeMin, KPVCAmplitudeMax);
}

void TECGSettings::Switch(TCurrentOfInjury& ACurrent, bool AValue) {
    // Setting the same state again keeps the running progress and start time.
    if (ACurrent.Active == AValue) return;
    ACurrent.Active = AValue;
    ACurrent.Progress = 0;
    if (AValue) ACurrent.StartTime = Now();
}

void TECGSettings::Advance(TCurrentOfInjury& ACurrent, TKordavexTime ANow) {
    if (!ACurrent.Active) return;
    // Example: 150 000 ms after switch-on gives 50 percent, and at 300 000 ms it reaches 100 and
    // switches off.
    ACurrent.Progress = int((ANow - ACurrent.StartTime) / KCurrentOfInjuryMsPerPercent);
    if (ACurrent.Progress > 99) {
        // Faded out: it switches itself off.
        ACurrent.Active = false;
        ACurrent.Progress = 0;
    }
}

void TECGSettings::Action() {
    const TKordavexTime T = Now();
    Advance(FAtrial, T);
    Advance(FVentricular, T);
    Advance(FConductionSystem, T);
}
