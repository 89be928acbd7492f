#pragma once
// The pulse widths at which the trainer states each chamber's capture threshold, and the switch
// that has temporary pacemakers judged by current. Setters inside Synchronize.
#include "HardWareClass.h"
#include "interfaces/Threshold.h"

class TPulseWidthBase : public THardWareClass, public virtual IPulseWidth {
public:
    TPulseWidthBase(int AChannel, double AMin, double AMax, double AValueInit)
        : THardWareClass(AChannel), FPulseWidth(AValueInit), FPulseWidthInit(AValueInit),
          FPulseWidthMax(AMax), FPulseWidthMin(AMin) {}

    void Reset() override { FPulseWidth = FPulseWidthInit; }

    double GetPulseWidth() const override { return FPulseWidth; }
    double GetPulseWidthMax() const override { return FPulseWidthMax; }
    double GetPulseWidthMin() const override { return FPulseWidthMin; }
    // Limited to the range; a value that is no number changes nothing.
    void SetPulseWidth(double AValue) override;

private:
    double FPulseWidth;
    const double FPulseWidthInit, FPulseWidthMax, FPulseWidthMin;
};

#define KX_PULSE_WIDTH_COMPONENT(CLASS, INTERFACE, CHANNEL)                                                  \
    class CLASS final : public TPulseWidthBase, public virtual INTERFACE {                                   \
    public:                                                                                                  \
        CLASS() : TPulseWidthBase(CHANNEL, 0.1, 1.5, 0.4) {}                                                 \
    }
KX_PULSE_WIDTH_COMPONENT(TAtrialPulseWidth, IAtrialPulseWidth, 2);
KX_PULSE_WIDTH_COMPONENT(TRightVentricularPulseWidth, IRightVentricularPulseWidth, 4);
KX_PULSE_WIDTH_COMPONENT(TLeftVentricularPulseWidth, ILeftVentricularPulseWidth, 6);
KX_PULSE_WIDTH_COMPONENT(TCSPPulseWidth, ICSPPulseWidth, 4);
#undef KX_PULSE_WIDTH_COMPONENT

// A program setting rather than part of the scenario: a model reset leaves it.
class TThresholdSettings final : public TKordavexObject, public virtual IThresholdSettings {
public:
    bool GetUsemAforTemporaryThresholds() const override { return FUsemA; }
    void SetUsemAforTemporaryThresholds(bool AValue) override { FUsemA = AValue; }

private:
    bool FUsemA = false;
};
