/*
 * Registers TKordavexMacro with the factory as the implementation of IMacro.
 */
#include "Registration.h"

#include "KordavexMacro.h"

void RegisterMacroComponents() {
    TKordavexFactory::AddInterface<TKordavexMacro, IMacro>();
}
