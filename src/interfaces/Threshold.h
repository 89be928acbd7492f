#pragma once
// Capture thresholds and pulse widths of the pacing leads and the ICD sensing thresholds, as
// the commands set them. The threshold components add the rest; while none is registered the
// commands read 0 and write nothing.
#include "DeviceMessages.h"
#include "Interface.h"
#include "Types.h"

enum TThresholdEnum {
    thr0050V,
    thr0075V,
    thr0080V,
    thr0100V,
    thr0125V,
    thr0150V,
    thr0175V,
    thr0180V,
    thr0200V,
    thr0220V,
    thr0225V,
    thr0250V,
    thr0275V,
    thr0300V,
    thr0325V,
    thr0340V,
    thr0350V,
    thr0360V,
    thr0375V,
    thr0400V,
    thr0500V,
    thr0600V,
    thr0700V,
    thrNoCapture,
    thr0450V,
    thr0550V,
    thr0650V,
    thr0750V,
    thr0800V,
    thr1000V,
    thr1300V,
    thr1600V,
    thr2000V,
    thr3000V
};
KX_ENUM_NAMES(TThresholdEnum, "thr0050V"sv, "thr0075V"sv, "thr0080V"sv, "thr0100V"sv, "thr0125V"sv,
              "thr0150V"sv, "thr0175V"sv, "thr0180V"sv, "thr0200V"sv, "thr0220V"sv, "thr0225V"sv,
              "thr0250V"sv, "thr0275V"sv, "thr0300V"sv, "thr0325V"sv, "thr0340V"sv, "thr0350V"sv,
              "thr0360V"sv, "thr0375V"sv, "thr0400V"sv, "thr0500V"sv, "thr0600V"sv, "thr0700V"sv,
              "thrNoCapture"sv, "thr0450V"sv, "thr0550V"sv, "thr0650V"sv, "thr0750V"sv, "thr0800V"sv,
              "thr1000V"sv, "thr1300V"sv, "thr1600V"sv, "thr2000V"sv, "thr3000V"sv);

enum TTempThresholdEnum {
    tht001mA,
    tht002mA,
    tht003mA,
    tht004mA,
    tht006mA,
    tht008mA,
    tht010mA,
    tht015mA,
    tht020mA,
    tht025mA,
    tht030mA,
    tht035mA,
    tht040mA,
    tht045mA,
    tht050mA,
    tht060mA,
    tht070mA,
    tht080mA,
    tht090mA,
    tht100mA,
    tht110mA,
    tht120mA,
    tht130mA,
    tht140mA,
    tht150mA,
    tht160mA,
    tht170mA,
    tht180mA,
    tht190mA,
    tht200mA,
    tht210mA,
    tht220mA,
    tht230mA,
    tht240mA,
    tht250mA,
    thtNoCapture
};
KX_ENUM_NAMES(TTempThresholdEnum, "tht001mA"sv, "tht002mA"sv, "tht003mA"sv, "tht004mA"sv, "tht006mA"sv,
              "tht008mA"sv, "tht010mA"sv, "tht015mA"sv, "tht020mA"sv, "tht025mA"sv, "tht030mA"sv,
              "tht035mA"sv, "tht040mA"sv, "tht045mA"sv, "tht050mA"sv, "tht060mA"sv, "tht070mA"sv,
              "tht080mA"sv, "tht090mA"sv, "tht100mA"sv, "tht110mA"sv, "tht120mA"sv, "tht130mA"sv,
              "tht140mA"sv, "tht150mA"sv, "tht160mA"sv, "tht170mA"sv, "tht180mA"sv, "tht190mA"sv,
              "tht200mA"sv, "tht210mA"sv, "tht220mA"sv, "tht230mA"sv, "tht240mA"sv, "tht250mA"sv,
              "thtNoCapture"sv);

// Pacing vectors of a quadripolar left ventricular lead.
enum TIS4ThresholdVectors {
    is4TipR2,
    is4TipR3,
    is4TipR4,
    is4TipRVC,
    is4TipCAN,
    is4R2R3,
    is4R2R4,
    is4R2RVC,
    is4R2CAN,
    is4R3R2,
    is4R3R4,
    is4R3RVC,
    is4R3CAN,
    is4R4R2,
    is4R4R3,
    is4R4RVC,
    is4R4CAN,
    is4R2Tip,
    is4R3Tip,
    is4R4Tip,
    is4RVCTip,
    is4RVCR2,
    is4RVCR3,
    is4RVCR4
};
KX_ENUM_NAMES(TIS4ThresholdVectors, "is4TipR2"sv, "is4TipR3"sv, "is4TipR4"sv, "is4TipRVC"sv, "is4TipCAN"sv,
              "is4R2R3"sv, "is4R2R4"sv, "is4R2RVC"sv, "is4R2CAN"sv, "is4R3R2"sv, "is4R3R4"sv, "is4R3RVC"sv,
              "is4R3CAN"sv, "is4R4R2"sv, "is4R4R3"sv, "is4R4RVC"sv, "is4R4CAN"sv, "is4R2Tip"sv, "is4R3Tip"sv,
              "is4R4Tip"sv, "is4RVCTip"sv, "is4RVCR2"sv, "is4RVCR3"sv, "is4RVCR4"sv);

// Setters inside Synchronize; the capture tests on the thread that delivers the box's pulses
// (the heart loop).
struct IThreshold : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070000}");
    virtual int GetIntValue() const = 0; // ordinal of TThresholdEnum (TTempThresholdEnum: temporary)
    // Ordinals outside the enumeration are ignored.
    virtual void SetIntValue(int AValue) = 0;
    // Whether the pulse captures: by its voltage (a temporary threshold: its current), or for the
    // atrial and RV tips of a temporary device with mA thresholds on, by the current threshold.
    virtual bool IsEffective(const IPacePulseMessage& APulse) const = 0;
    // By amplitude (V, or mA for a temporary threshold) and pulse width (ms).
    virtual bool IsEffective(double AAmplitude, double APulseWidth) const = 0;
};
#define KX_THRESHOLD(NAME, TEXT)                                                                             \
    struct NAME : virtual IThreshold {                                                                       \
        static constexpr TGUID IID = TGUID::FromString(TEXT);                                                \
    }
KX_THRESHOLD(IThresholdATip, "{6F3B8A41-2D5C-4E7B-9A18-000000070001}");
KX_THRESHOLD(IThresholdRVTip, "{6F3B8A41-2D5C-4E7B-9A18-000000070002}");
KX_THRESHOLD(IThresholdATipTemp, "{6F3B8A41-2D5C-4E7B-9A18-000000070003}");
KX_THRESHOLD(IThresholdRVTipTemp, "{6F3B8A41-2D5C-4E7B-9A18-000000070004}");
KX_THRESHOLD(IThresholdSelectiveCSP, "{6F3B8A41-2D5C-4E7B-9A18-000000070005}");
KX_THRESHOLD(IThresholdNonSelectiveCSP, "{6F3B8A41-2D5C-4E7B-9A18-000000070006}");
#undef KX_THRESHOLD

// One threshold per TIS4ThresholdVectors member; AFrom and ATo are hardware channels (cathode,
// anode).
struct IThresholdVectors : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070010}");
    virtual int GetIntValue(TIS4ThresholdVectors AIdx) const = 0;
    // Ordinals outside TThresholdEnum are ignored.
    virtual void SetIntValue(TIS4ThresholdVectors AIdx, int AValue) = 0;
    virtual TThresholdEnum GetValue(int AFrom, int ATo) const = 0;
    virtual bool IsEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const = 0;
};
struct IThresholdIS4 : virtual IThresholdVectors {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070011}");
    // Capture at the anode (an RV electrode) of an LV-cathode pulse.
    virtual bool IsAnodalEffective(double AVoltage, double APulseWidth, int AFrom, int ATo) const = 0;
};
struct IPNSThresholdIS4 : virtual IThresholdVectors {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070012}");
};

struct IThresholdSettings : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070020}");
    virtual bool GetUsemAforTemporaryThresholds() const = 0;
    virtual void SetUsemAforTemporaryThresholds(bool AValue) = 0;
};

struct IPulseWidth : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070030}");
    virtual double GetPulseWidth() const = 0; // ms
    virtual double GetPulseWidthMax() const = 0;
    virtual double GetPulseWidthMin() const = 0;
    virtual void SetPulseWidth(double AValue) = 0;
};
#define KX_PULSE_WIDTH(NAME, TEXT)                                                                           \
    struct NAME : virtual IPulseWidth {                                                                      \
        static constexpr TGUID IID = TGUID::FromString(TEXT);                                                \
    }
KX_PULSE_WIDTH(IAtrialPulseWidth, "{6F3B8A41-2D5C-4E7B-9A18-000000070031}");
KX_PULSE_WIDTH(IRightVentricularPulseWidth, "{6F3B8A41-2D5C-4E7B-9A18-000000070032}");
KX_PULSE_WIDTH(ILeftVentricularPulseWidth, "{6F3B8A41-2D5C-4E7B-9A18-000000070033}");
KX_PULSE_WIDTH(ICSPPulseWidth, "{6F3B8A41-2D5C-4E7B-9A18-000000070034}");
#undef KX_PULSE_WIDTH

// The defibrillation threshold (joules) of one chamber, which the shock response compares a
// shock with. Setters inside Synchronize; readers on the heart loop or the box's delivery.
struct IThresholdICD : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070040}");
    virtual int GetValue() const = 0;
    virtual int GetMin() const = 0;
    virtual int GetMax() const = 0;
    virtual bool GetVariation() const = 0;
    virtual bool GetDefinedByPulseWidth() const = 0;
    // Limited to GetMin..GetMax.
    virtual void SetValue(int AValue) = 0;
    virtual void SetVariation(bool AValue) = 0;
    virtual void SetDefinedByPulseWidth(bool AValue) = 0;
    // The threshold one shock meets: with variation on, GetValue times a factor uniform in
    // [0.75, 1.25); else GetValue. Draws from the model's random source (heart loop or
    // Synchronize only).
    virtual double GetRandomValue() const = 0;
};
struct IThresholdICDAtrial : virtual IThresholdICD {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070041}");
};
struct IThresholdICDVentricular : virtual IThresholdICD {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-000000070042}");
};
