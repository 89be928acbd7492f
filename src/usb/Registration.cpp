#include "Registration.h"

#include "CypressDeviceWrapper.h"

void RegisterUSBComponents() {
    TKordavexFactory::AddInterface<TCypressDeviceWrapper, ICypressDeviceWrapper>();
}
