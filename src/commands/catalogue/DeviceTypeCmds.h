/*
 * Exposes the implant type as one enumerated command, six actions that each select one type, and a
 * boolean that restricts selection to compatible types. Reads go through IDeviceType. Every write
 * goes through DeviceTypeSetting(), which down-casts the same component to IDeviceTypeSetting, so
 * the component argument handed to Write and Run is unused.
 */
#pragma once
// Device type (280-291): the implant type the trainer selects. Read through IDeviceType (what
// the engine reads), changed through the same component's IDeviceTypeSetting.
#include "ModelCmds.h"
#include "interfaces/DeviceType.h"

#include <vector>

// Empty when no IDeviceType component exists or when it does not also implement
// IDeviceTypeSetting. Each caller below then skips its write or reads false.
inline std::shared_ptr<IDeviceTypeSetting> DeviceTypeSetting() {
    return std::dynamic_pointer_cast<IDeviceTypeSetting>(ModelPart<IDeviceType>());
}

class TDeviceTypeCmd final : public TComponentEnumCmd<TDeviceTypeCmd, IDeviceType> {
public:
    using TComponentEnumCmd::TComponentEnumCmd;
    KX_CMD_NAMES(280, "DeviceType")
    static const TEnumInfo* Enumeration() { return KX_ENUM_INFO(TDeviceTypeEnum); }
    static int32_t Read(IDeviceType& C) { return int32_t(C.GetValue()); }
    static void Write(IDeviceType& /*C*/, int32_t AValue) {
        // The ordinal is passed on as an integer; it is not checked against TDeviceTypeEnum here.
        if (auto S = DeviceTypeSetting()) S->SetIntValue(AValue);
    }
};

// Selects one device type; active while it is the selected one.
template <class TSelf, TDeviceTypeEnum AType>
class TDeviceTypeSelectCmd : public TComponentActionCmd<TSelf, IDeviceType> {
public:
    using TComponentActionCmd<TSelf, IDeviceType>::TComponentActionCmd;
    static void Run(IDeviceType& /*C*/) {
        if (auto S = DeviceTypeSetting()) S->SetIntValue(AType);
    }
    // Active compares against the live type. For example, once DeviceTypeBiventricular has run and
    // the setting has taken the value, 282 reads active and the other five select actions read
    // inactive.
    static bool Active(IDeviceType& C) { return C.GetValue() == AType; }
};

#define KX_DEVICE_TYPE_CMD(CLASS, IDX, NAME, TYPE)                                                           \
    class CLASS final : public TDeviceTypeSelectCmd<CLASS, TYPE> {                                           \
    public:                                                                                                  \
        using TDeviceTypeSelectCmd::TDeviceTypeSelectCmd;                                                    \
        KX_CMD_NAMES(IDX, NAME)                                                                              \
    }

KX_DEVICE_TYPE_CMD(TDeviceTypeStandardCmd, 281, "DeviceTypeStandard", dtStandard);
KX_DEVICE_TYPE_CMD(TDeviceTypeBiventricularCmd, 282, "DeviceTypeBiventricular", dtBiventricular);
KX_DEVICE_TYPE_CMD(TDeviceTypeQuadripolarCmd, 283, "DeviceTypeQuadripolar", dtQuadripolar);
KX_DEVICE_TYPE_CMD(TDeviceTypeSICDCmd, 284, "DeviceTypeSICD", dtSICD);
KX_DEVICE_TYPE_CMD(TDeviceTypeTemporaryCmd, 290, "DeviceTypeTemporary", dtTemporary);
KX_DEVICE_TYPE_CMD(TDeviceTypeCSPCmd, 291, "DeviceTypeCSP", dtCSP);
#undef KX_DEVICE_TYPE_CMD

// The component is registered as IDeviceType; its setting side is reached from there.
class TOnlyCompatibleDeviceTypesCmd final
    : public TComponentBoolCmd<TOnlyCompatibleDeviceTypesCmd, IDeviceType> {
public:
    using TComponentBoolCmd::TComponentBoolCmd;
    KX_CMD_NAMES(288, "OnlyCompatibleDeviceTypes")
    static bool Read(IDeviceType& /*C*/) {
        auto S = DeviceTypeSetting();
        // Reads false both when the option is off and when no setting side exists.
        return S && S->GetOnlyCompatibleDeviceTypes();
    }
    static void Write(IDeviceType& /*C*/, bool AValue) {
        if (auto S = DeviceTypeSetting()) S->SetOnlyCompatibleDeviceTypes(AValue);
    }
};

void AddDeviceTypeCommands(std::vector<const TKordavexCmdClass*>& AList);
