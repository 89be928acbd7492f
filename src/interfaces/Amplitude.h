#pragma once
// The sensed signal amplitudes of the lead electrodes as the ECG traces read them: each
// amplitude component turns the trainer's chosen amplitude into a scale factor for its
// electrode's trace. Every component has its own interface (one registration each); all share
// the IAmplitude operations. The amplitude components add the rest.
#include "Interface.h"
#include "Types.h"

enum TAmplitudeEnum {
    am0015mV,
    am0020mV,
    am0025mV,
    am0030mV,
    am0045mV,
    am0050mV,
    am0060mV,
    am0090mV,
    am0100mV,
    am0120mV,
    am0150mV,
    am0180mV,
    am0200mV,
    am0210mV,
    am0220mV,
    am0250mV,
    am0290mV,
    am0300mV,
    am0400mV,
    am0450mV,
    am0600mV,
    am0650mV,
    am0800mV,
    am0900mV,
    am1000mV,
    am1100mV,
    am1200mV,
    am1250mV,
    am1500mV,
    am1700mV,
    am2500mV,
    am3500mV,
    am0000mV
};
KX_ENUM_NAMES(TAmplitudeEnum, "am0015mV"sv, "am0020mV"sv, "am0025mV"sv, "am0030mV"sv, "am0045mV"sv,
              "am0050mV"sv, "am0060mV"sv, "am0090mV"sv, "am0100mV"sv, "am0120mV"sv, "am0150mV"sv,
              "am0180mV"sv, "am0200mV"sv, "am0210mV"sv, "am0220mV"sv, "am0250mV"sv, "am0290mV"sv,
              "am0300mV"sv, "am0400mV"sv, "am0450mV"sv, "am0600mV"sv, "am0650mV"sv, "am0800mV"sv,
              "am0900mV"sv, "am1000mV"sv, "am1100mV"sv, "am1200mV"sv, "am1250mV"sv, "am1500mV"sv,
              "am1700mV"sv, "am2500mV"sv, "am3500mV"sv, "am0000mV"sv);

// Getters on the heart loop thread (GetScale every millisecond); setters inside Synchronize.
struct IAmplitude : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{6F3B8A41-2D5C-4E7B-9A18-0000000A0000}");
    virtual int GetIntValue() const = 0;
    // Factor applied to the electrode's trace: 1 at the standard pattern's peak.
    virtual double GetScale() const = 0;
    virtual TAmplitudeEnum GetValue() const = 0;
    virtual void SetIntValue(int AValue) = 0;
    virtual void SetValue(TAmplitudeEnum AValue) = 0;
};
using TAmplitudePtr = std::shared_ptr<IAmplitude>;

#define KX_AMPLITUDE(NAME, TEXT)                                                                             \
    struct NAME : virtual IAmplitude {                                                                       \
        static constexpr TGUID IID = TGUID::FromString(TEXT);                                                \
    }

KX_AMPLITUDE(IAmplitudeATip, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0001}");
KX_AMPLITUDE(IAmplitudeAFibrillationTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0002}");
KX_AMPLITUDE(IAmplitudeRVTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0003}");
KX_AMPLITUDE(IAmplitudeRVRing, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0004}");
KX_AMPLITUDE(IAmplitudeLVTip, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0005}");
KX_AMPLITUDE(IAmplitudeLVRing2, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0006}");
KX_AMPLITUDE(IAmplitudeLVRing3, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0007}");
KX_AMPLITUDE(IAmplitudeLVRing4, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0008}");
KX_AMPLITUDE(IAmplitudeDefRV, "{6F3B8A41-2D5C-4E7B-9A18-0000000A0009}");
KX_AMPLITUDE(IAmplitudeDefSVC, "{6F3B8A41-2D5C-4E7B-9A18-0000000A000A}");
KX_AMPLITUDE(IAmplitudeSICDPrimary, "{6F3B8A41-2D5C-4E7B-9A18-0000000A000B}");
KX_AMPLITUDE(IAmplitudeSICDSecondary, "{6F3B8A41-2D5C-4E7B-9A18-0000000A000C}");
// The conduction-system pacing amplitudes serve as amplitude functions of the CSP patterns.
KX_AMPLITUDE(ICSPPWaveAmplitude, "{6F3B8A41-2D5C-4E7B-9A18-0000000A000D}");
KX_AMPLITUDE(ICSPConductionSystemAmplitude, "{6F3B8A41-2D5C-4E7B-9A18-0000000A000E}");
KX_AMPLITUDE(ICSPQRSAmplitude, "{6F3B8A41-2D5C-4E7B-9A18-0000000A000F}");

#undef KX_AMPLITUDE
