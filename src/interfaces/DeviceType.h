#pragma once
// The selected implant type as the heart engine reads it; its own component adds the rest.
#include "Subject.h"
#include "Types.h"

#include <string_view>

// The types the trainer can offer; the other members exist but are never offered.
inline constexpr TDeviceTypeSet KOfferedDeviceTypes{dtStandard, dtBiventricular, dtQuadripolar,
                                                    dtSICD,     dtTemporary,     dtCSP};

// The display name of an offered type (menus, journal, settings keys); empty for the others.
constexpr std::string_view DeviceTypeName(TDeviceTypeEnum AValue) {
    switch (AValue) {
    case dtStandard:
        return "Dual Chamber";
    case dtBiventricular:
        return "Biventricular";
    case dtQuadripolar:
        return "Quadripolar";
    case dtSICD:
        return "SICD";
    case dtTemporary:
        return "Temporary/External";
    case dtCSP:
        return "Conduction System Pacing";
    default:
        return {};
    }
}

// The offered type of that name (searched in value order); dtNone when none has it.
constexpr TDeviceTypeEnum DeviceTypeFromName(std::string_view AName) {
    for (int I = dtStandard; I < dtNone; ++I)
        if (KOfferedDeviceTypes.Contains(TDeviceTypeEnum(I)) && DeviceTypeName(TDeviceTypeEnum(I)) == AName)
            return TDeviceTypeEnum(I);
    return dtNone;
}

struct IDeviceType : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0001}");
    // Any thread.
    virtual TDeviceTypeEnum GetValue() const = 0;
};

// The trainer's choice of implant type, as the commands (inside Synchronize) and the adapter box
// (its message delivery) change it. A change goes out as nkDeviceTypeChanged with an
// IDeviceTypeMessage on the calling thread.
struct IDeviceTypeSetting : virtual IInterface {
    static constexpr TGUID IID = TGUID::FromString("{4E7A2C90-5B1D-4C3E-8F60-0000000D0003}");
    virtual int GetIntValue() const = 0; // ordinal of TDeviceTypeEnum
    // Only offered types; other numbers are ignored.
    virtual void SetIntValue(int AValue) = 0;
    virtual bool GetOnlyCompatibleDeviceTypes() const = 0;
    virtual void SetOnlyCompatibleDeviceTypes(bool AValue) = 0;
    // The offered types (the S-ICD type once a box has reported it).
    virtual TDeviceTypeSet GetAllDeviceTypes() = 0;
    // What the choice is kept within: the box's types when only those are wanted, else all.
    virtual TDeviceTypeSet GetCompatibleDeviceTypes() = 0;
    virtual TCombinedSubjectPtr GetOnDeviceTypeChanged() const = 0;
    // Ignored when unchanged or not compatible.
    virtual void SetValue(TDeviceTypeEnum AValue) = 0;
};
