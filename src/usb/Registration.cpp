#include "Registration.h"

#include "CypressDeviceWrapper.h"
#include "KordavexDevice.h"

void RegisterUSBComponents() {
    TKordavexFactory::AddInterface<TCypressDeviceWrapper, ICypressDeviceWrapper>();
}

void RegisterBoxDeviceComponents() {
    // IHWAdapter and IReset are reached by casting the device's pointer.
    TKordavexFactory::AddInterface<TKordavexDevice, IKordavexDevice>();
}
