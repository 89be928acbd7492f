#pragma once
// Defibrillation thresholds (joules) of the atrium and the ventricle: the value the trainer sets
// within the chamber's limits, optionally varied from shock to shock.
#include "HardWareClass.h"
#include "interfaces/Threshold.h"

class TThresholdICD : public THardWareClass, public virtual IThresholdICD {
public:
    TThresholdICD(int AMin, int AValueInit, int AMax);

    // Back to the initial value, variation and pulse-width definition off.
    void Reset() override;

    int GetValue() const override { return FValue; }
    int GetMin() const override { return FMin; }
    int GetMax() const override { return FMax; }
    bool GetVariation() const override { return FVariation; }
    bool GetDefinedByPulseWidth() const override { return FDefinedByPulseWidth; }
    void SetValue(int AValue) override;
    void SetVariation(bool AValue) override { FVariation = AValue; }
    void SetDefinedByPulseWidth(bool AValue) override { FDefinedByPulseWidth = AValue; }
    double GetRandomValue() const override;

private:
    const int FMin, FValueInit, FMax;
    int FValue;
    bool FVariation = false;
    bool FDefinedByPulseWidth = false;
};

// The shock channel: channel 0.
class TThresholdICDAtrial final : public TThresholdICD, public virtual IThresholdICDAtrial {
public:
    TThresholdICDAtrial() : TThresholdICD(3, 8, 40) {}
};

class TThresholdICDVentricular final : public TThresholdICD, public virtual IThresholdICDVentricular {
public:
    TThresholdICDVentricular() : TThresholdICD(5, 15, 90) {}
};
