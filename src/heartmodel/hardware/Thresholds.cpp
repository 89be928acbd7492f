/*
 * Implements the strength-duration capture test and the run-time parts of the threshold classes.
 * The base resolves its pulse-width component while links are made and weighs lead defects. The mA
 * list maps a free current to its nearest entry, and the tip thresholds hand a pulse to their mA
 * counterpart on a temporary device.
 */
#include "Thresholds.h"

#include <algorithm>

namespace {
// Pulses and thresholds are single-precision values of the box: a pulse that equals the
// curve within that precision captures.
constexpr double KRounding = 1e-6;
constexpr double KDefectThreshold = 3.5;
} // namespace

bool StrengthDurationCaptures(double AThreshold, double AReferenceWidth, double AAmplitude,
                              double APulseWidth) {
    if (!(APulseWidth > 0)) return false;
    const double Rheobase = AThreshold / 2;
    // Example: 1.0 V stated at 0.4 ms has a 0.5 V rheobase, so a 0.2 ms pulse needs 0.5 + 0.4 *
    // 0.5 / 0.2 - 0.05 = 1.45 V.
    return AAmplitude + KRounding >= Rheobase + AReferenceWidth * Rheobase / APulseWidth - 0.05;
}

void TThresholdBase::InitializeInterfaceLinks() {
    THardWareClass::InitializeInterfaceLinks();
    FPulseWidth = FPulseWidthLink ? FPulseWidthLink() : nullptr;
}

void TThresholdBase::FinalizeInterfaceLinks() {
    FPulseWidth.reset();
    THardWareClass::FinalizeInterfaceLinks();
}

bool TThresholdBase::IsEffectiveWithDefect(TImpedanceDefectEnum ADefect, double AAmplitude,
                                           double APulseWidth, double AThreshold) const {
    switch (ADefect) {
    case impFracture:
        return false;
    case impLeakage:
    case impScar:
        // A 1 V threshold with leakage needs 3.5 V, while a 5 V one keeps 5 V.
        return IsEffectiveValue(std::max(AThreshold, KDefectThreshold), APulseWidth, AAmplitude);
    default:
        return IsEffectiveValue(AThreshold, APulseWidth, AAmplitude);
    }
}

TImpedanceDefectEnum TThresholdBase::DefectOf(int AChannel) const {
    // beNone and unfilled slots count as intact.
    if (AChannel < 0 || AChannel >= int(FImpedanceArray.size())) return impNormal;
    const auto& I = FImpedanceArray[size_t(AChannel)];
    return I ? I->GetDefect() : impNormal;
}

// --- Milliamperes ---

void TThresholdTemp::SetFloatValue(double AValue) {
    size_t Best = 0;
    if (AValue > 0) {
        double BestRatio = 0;
        for (size_t I = 0; I < KTempThresholdMilliamperes.size(); ++I) {
            const double C = KTempThresholdMilliamperes[I];
            // For 1.3 mA the ratios to 1.0 and 1.5 are 1.3 and about 1.15, so 1.5 is chosen.
            const double Ratio = std::max(C / AValue, AValue / C);
            if (I == 0 || Ratio < BestRatio) {
                Best = I;
                BestRatio = Ratio;
            }
        }
    }
    SetValue(TTempThresholdEnum(Best));
    // SetValue stored the listed value; a positive AValue replaces it, otherwise 0.1 mA stays.
    FFloatValue = AValue > 0 ? AValue : FFloatValue;
}

// --- Atrial and RV tips ---

void TTipThreshold::InitializeInterfaceLinks() {
    TThreshold::InitializeInterfaceLinks();
    FThresholdTemp = FCurrentLink ? FCurrentLink() : nullptr;
    FThresholdSettings = TKordavexFactory::GetInterface<IThresholdSettings>(false);
}

void TTipThreshold::FinalizeInterfaceLinks() {
    FThresholdTemp.reset();
    FThresholdSettings.reset();
    TThreshold::FinalizeInterfaceLinks();
}

bool TTipThreshold::IsEffective(const IPacePulseMessage& APulse) const {
    // Current decides only when both links are resolved, mA is enabled in the settings and the
    // device is temporary.
    if (FThresholdTemp && FThresholdSettings && FThresholdSettings->GetUsemAforTemporaryThresholds() &&
        FDeviceType && FDeviceType->GetValue() == dtTemporary)
        return FThresholdTemp->IsEffective(APulse);
    return TThreshold::IsEffective(APulse);
}
