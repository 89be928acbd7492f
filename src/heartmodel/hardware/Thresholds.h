#pragma once
// Capture thresholds of the pacing leads. Each is stated at a reference pulse width (the
// chamber's pulse-width component); a pulse captures when its amplitude reaches the
// strength-duration curve through that point, and a lead defect raises or removes capture.
// Setters inside Synchronize; the tests run on the heart loop as the box's pulses arrive.
#include "HardWareClass.h"
#include "interfaces/Threshold.h"

#include <array>

// Volts of each TThresholdEnum ordinal (thrNoCapture 100: never captures).
inline constexpr std::array<double, 34> KThresholdVolts{
    0.5, 0.75, 0.8, 1.0, 1.25, 1.5, 1.75, 1.8, 2.0, 2.2, 2.25, 2.5, 2.75, 3.0,  3.25, 3.4,  3.5,
    3.6, 3.75, 4.0, 5.0, 6.0,  7.0, 100., 4.5, 5.5, 6.5, 7.5,  8.0, 10.0, 13.0, 16.0, 20.0, 30.0};
// Milliamperes of each TTempThresholdEnum ordinal (thtNoCapture 100: never captures).
inline constexpr std::array<double, 36> KTempThresholdMilliamperes{
    0.1,  0.2,  0.3,  0.4,  0.6,  0.8,  1.0,  1.5,  2.0,  2.5,  3.0,  3.5,
    4.0,  4.5,  5.0,  6.0,  7.0,  8.0,  9.0,  10.0, 11.0, 12.0, 13.0, 14.0,
    15.0, 16.0, 17.0, 18.0, 19.0, 20.0, 21.0, 22.0, 23.0, 24.0, 25.0, 100.};

// The strength-duration test: threshold AThreshold stated at AReferenceWidth (ms); a pulse of
// AAmplitude and APulseWidth (ms) captures on the curve with rheobase T/2 and chronaxie W, with
// 0.05 of tolerance. A width that is not positive never captures.
bool StrengthDurationCaptures(double AThreshold, double AReferenceWidth, double AAmplitude,
                              double APulseWidth);

class TThresholdBase : public THardWareClass {
public:
    using TPulseWidthLink = std::shared_ptr<IPulseWidth> (*)();
    TThresholdBase(int AChannel, TPulseWidthLink APulseWidthLink)
        : THardWareClass(AChannel), FPulseWidthLink(APulseWidthLink) {}

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

    // The width at which the trainer states the threshold; 0.4 ms without its component.
    double GetReferencePulseWidth() const { return FPulseWidth ? FPulseWidth->GetPulseWidth() : 0.4; }
    bool IsEffectiveValue(double AThreshold, double APulseWidth, double AAmplitude) const {
        return StrengthDurationCaptures(AThreshold, GetReferencePulseWidth(), AAmplitude, APulseWidth);
    }
    // A fracture never captures; leakage and scar need at least 3.5 (V or mA).
    bool IsEffectiveWithDefect(TImpedanceDefectEnum ADefect, double AAmplitude, double APulseWidth,
                               double AThreshold) const;

protected:
    // The defect of the lead electrode on AChannel; intact without an impedance component.
    TImpedanceDefectEnum DefectOf(int AChannel) const;

private:
    TPulseWidthLink FPulseWidthLink;
    std::shared_ptr<IPulseWidth> FPulseWidth;
};

template <class I> std::shared_ptr<IPulseWidth> PulseWidthOf() {
    return TKordavexFactory::GetInterface<I>(false);
}

// A threshold chosen from a fixed list (ATable: value of each ordinal of E; ANoCapture never
// captures).
template <class E, const auto& ATable, E ANoCapture>
class TListedThreshold : public TThresholdBase, public virtual IThreshold {
public:
    TListedThreshold(int AChannel, E AValueInit, TPulseWidthLink APulseWidthLink)
        : TThresholdBase(AChannel, APulseWidthLink), FValue(AValueInit),
          FFloatValue(ATable[size_t(AValueInit)]), FValueInit(AValueInit) {}

    void Reset() override { SetValue(FValueInit); }

    int GetIntValue() const override { return int(FValue); }
    E GetValue() const { return FValue; }
    void SetIntValue(int AValue) override {
        if (AValue >= 0 && size_t(AValue) < ATable.size()) SetValue(E(AValue));
    }
    void SetValue(E AValue) {
        if (int(AValue) < 0 || size_t(AValue) >= ATable.size()) return;
        FValue = AValue;
        FFloatValue = ATable[size_t(AValue)];
    }
    using IThreshold::IsEffective;
    bool IsEffective(double AAmplitude, double APulseWidth) const override {
        if (FValue == ANoCapture || !(APulseWidth > 0)) return false;
        return IsEffectiveWithDefect(DefectOf(GetChannel()), AAmplitude, APulseWidth, FFloatValue);
    }

protected:
    E FValue;
    double FFloatValue;
    const E FValueInit;
};

// A threshold in volts.
class TThreshold : public TListedThreshold<TThresholdEnum, KThresholdVolts, thrNoCapture> {
public:
    using TListedThreshold::IsEffective;
    using TListedThreshold::TListedThreshold;
    bool IsEffective(const IPacePulseMessage& APulse) const override {
        return IsEffective(APulse.Voltage(), APulse.PulseWidth());
    }
};

// A threshold in milliamperes, for temporary pacemakers: judged by the pulse's current.
class TThresholdTemp : public TListedThreshold<TTempThresholdEnum, KTempThresholdMilliamperes, thtNoCapture> {
public:
    using TListedThreshold::IsEffective;
    using TListedThreshold::TListedThreshold;
    bool IsEffective(const IPacePulseMessage& APulse) const override {
        return IsEffective(APulse.Current(), APulse.PulseWidth());
    }

    double GetFloatValue() const { return FFloatValue; }
    // Selects the listed current nearest to AValue by ratio (the first of equals) and takes
    // AValue as the threshold; 0 or less selects the smallest listed value.
    void SetFloatValue(double AValue);
};

// The atrial and RV tips: a temporary device with mA thresholds on is judged by current.
class TTipThreshold : public TThreshold {
public:
    using TCurrentLink = std::shared_ptr<IThreshold> (*)();
    TTipThreshold(int AChannel, TPulseWidthLink APulseWidthLink, TCurrentLink ACurrentLink)
        : TThreshold(AChannel, thr0100V, APulseWidthLink), FCurrentLink(ACurrentLink) {}

    void InitializeInterfaceLinks() override;
    void FinalizeInterfaceLinks() override;

    using TThreshold::IsEffective;
    bool IsEffective(const IPacePulseMessage& APulse) const override;

private:
    TCurrentLink FCurrentLink;
    std::shared_ptr<IThreshold> FThresholdTemp;
    std::shared_ptr<IThresholdSettings> FThresholdSettings;
};

template <class I> std::shared_ptr<IThreshold> ThresholdOf() {
    return TKordavexFactory::GetInterface<I>(false);
}

class TThresholdATip final : public TTipThreshold, public virtual IThresholdATip {
public:
    TThresholdATip()
        : TTipThreshold(beATip, &PulseWidthOf<IAtrialPulseWidth>, &ThresholdOf<IThresholdATipTemp>) {}
};
class TThresholdRVTip final : public TTipThreshold, public virtual IThresholdRVTip {
public:
    TThresholdRVTip()
        : TTipThreshold(beRVTip, &PulseWidthOf<IRightVentricularPulseWidth>,
                        &ThresholdOf<IThresholdRVTipTemp>) {}
};
class TThresholdATipTemp final : public TThresholdTemp, public virtual IThresholdATipTemp {
public:
    TThresholdATipTemp() : TThresholdTemp(beATip, tht100mA, &PulseWidthOf<IAtrialPulseWidth>) {}
};
class TThresholdRVTipTemp final : public TThresholdTemp, public virtual IThresholdRVTipTemp {
public:
    TThresholdRVTipTemp() : TThresholdTemp(beRVTip, tht100mA, &PulseWidthOf<IRightVentricularPulseWidth>) {}
};
class TThresholdSelectiveCSP final : public TThreshold, public virtual IThresholdSelectiveCSP {
public:
    TThresholdSelectiveCSP() : TThreshold(beRVTip, thr0100V, &PulseWidthOf<ICSPPulseWidth>) {}
};
class TThresholdNonSelectiveCSP final : public TThreshold, public virtual IThresholdNonSelectiveCSP {
public:
    TThresholdNonSelectiveCSP() : TThreshold(beRVTip, thr0200V, &PulseWidthOf<ICSPPulseWidth>) {}
};
