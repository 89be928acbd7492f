/*
 * Appends the device-type commands in order: the enumerated type, its six select actions from
 * standard to CSP, and finally the only-compatible-types switch.
 */
#include "DeviceTypeCmds.h"

void AddDeviceTypeCommands(std::vector<const TKordavexCmdClass*>& AList) {
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeStandardCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeBiventricularCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeQuadripolarCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeSICDCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeTemporaryCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TDeviceTypeCSPCmd>());
    AList.push_back(&TKordavexCmdClass::Of<TOnlyCompatibleDeviceTypesCmd>());
}
