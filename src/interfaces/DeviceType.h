#pragma once
// The selected implant type as the heart engine reads it; its own component adds the rest.
#include "Subject.h"
#include "Types.h"

struct IDeviceType : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0001}");
    // Any thread.
    virtual TDeviceTypeEnum GetValue() const = 0;
};

// The trainer's choice of implant type, as the commands change it (inside Synchronize).
struct IDeviceTypeSetting : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0003}");
    virtual int GetIntValue() const = 0; // ordinal of TDeviceTypeEnum
    virtual void SetIntValue(int AValue) = 0;
    virtual bool GetOnlyCompatibleDeviceTypes() const = 0;
    virtual void SetOnlyCompatibleDeviceTypes(bool AValue) = 0;
};
