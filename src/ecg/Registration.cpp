#include "Registration.h"

#include "ECGStorage.h"

void RegisterECGComponents() {
    TKordavexFactory::AddInterface<TECGStorage, IECGStorage>();
}
