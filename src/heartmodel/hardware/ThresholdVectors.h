#pragma once
// Thresholds of the quadripolar left ventricular lead: one per pacing vector (cathode, anode),
// kept as a 7 x 7 matrix over electrode positions (1..4 the LV tip and rings, 5 the RV, 6 the
// can, 0 anything else). The capture matrix also holds the anodal-capture thresholds (an RV
// electrode as cathode row); the phrenic-nerve matrix says when a vector stimulates the
// diaphragm.
#include "Thresholds.h"

class TThresholdIS4Base : public TThresholdBase, public virtual IThresholdVectors {
public:
    TThresholdIS4Base() : TThresholdBase(beLVTip1, &PulseWidthOf<ILeftVentricularPulseWidth>) {}

    void Reset() override { InitVectors(); }

    int GetIntValue(TIS4ThresholdVectors AIdx) const override;
    // Ordinals outside TThresholdEnum, and vectors outside the enumeration, are ignored.
    void SetIntValue(TIS4ThresholdVectors AIdx, int AValue) override;
    TThresholdEnum GetValue(int AFrom, int ATo) const override { return FThrVector[Entry(AFrom, ATo)]; }
    void SetValue(int AFrom, int ATo, TThresholdEnum AValue);

    // The matrix position of a hardware channel.
    static int VectorIndex(int AChannel);
    // The defect of a vector: the anode's defect where it is the graver one, else the cathode's.
    TImpedanceDefectEnum CombinedDefect(int AFrom, int ATo) const;

protected:
    virtual void InitVectors() = 0;
    static size_t Entry(int AFrom, int ATo) { return size_t(VectorIndex(AFrom) * 7 + VectorIndex(ATo)); }
    std::array<TThresholdEnum, 49> FThrVector{};
};

class TThresholdIS4 final : public TThresholdIS4Base, public virtual IThresholdIS4 {
public:
    TThresholdIS4() { InitVectors(); }
    bool IsEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const override;
    bool IsAnodalEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const override;

protected:
    // 1.0 V for every LV cathode with a different anode, no capture for the rest.
    void InitVectors() override;
};

class TPNSThresholdIS4 final : public TThresholdIS4Base, public virtual IPNSThresholdIS4 {
public:
    TPNSThresholdIS4() { InitVectors(); }
    // No pulse-width dependence: the voltage alone decides; a leaking or scarred lead
    // stimulates from 7 V whatever the threshold.
    bool IsEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const override;

protected:
    void InitVectors() override { FThrVector.fill(thrNoCapture); }
};
