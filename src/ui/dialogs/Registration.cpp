/*
 * Registers the parameter and settings dialogs, skipping the whole set when one of them is already
 * registered.
 */
#include "Registration.h"
#include "ParameterDialogs.h"
#include "SettingsDialogs.h"
#include "ui/DialogIds.h"

void RegisterDialogs() {
    if (TFormFactory::IsRegistered(dlgPMParameters)) return;
    RegisterParameterDialogs();
    RegisterSettingsDialogs();
}
