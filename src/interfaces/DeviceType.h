#pragma once
// The selected implant type as the heart engine reads it; its own component adds the rest.
#include "Subject.h"
#include "Types.h"

struct IDeviceType : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0001}");
    // Any thread.
    virtual TDeviceTypeEnum GetValue() const = 0;
};
