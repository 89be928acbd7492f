#pragma once
// The demo/extern pacemaker as the heart engine reads it; its own component adds the rest.
#include "Subject.h"
#include "Types.h"

enum TPacemakerMode {
    pmExtern,
    pmOff,
    pmDDD,
    pmD00,
    pmVVI,
    pmV00,
    pmAAI,
    pmA00,
    pmHz50A,
    pmHz50V,
    pmVDD,
    pmDDI,
    pmDDD0V
};
KX_ENUM_NAMES(TPacemakerMode, "pmExtern"sv, "pmOff"sv, "pmDDD"sv, "pmD00"sv, "pmVVI"sv, "pmV00"sv, "pmAAI"sv,
              "pmA00"sv, "pmHz50A"sv, "pmHz50V"sv, "pmVDD"sv, "pmDDI"sv, "pmDDD0V"sv);

struct IPaceMaker : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0002}");
    // Heart loop thread or inside Synchronize.
    virtual TPacemakerMode GetMode() const = 0;
    virtual int GetStimulationAVDelayInit() const = 0; // 200 ms
    virtual int GetStimulationRateMax() const = 0;     // per minute
};
