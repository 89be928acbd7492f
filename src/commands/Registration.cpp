/*
 * Registers the factory implementations in two separate groups, so a caller can register the
 * command manager and state file without also making the settings components.
 */
#include "Registration.h"

#include "CommandManager.h"
#include "GlobalSettings.h"
#include "StateFile.h"
#include "SystemIniFile.h"
#include "UserButtonIniFile.h"

void RegisterCommandsComponents() {
    TKordavexFactory::AddInterface<TCommandManager, ICommandManager>();
    TKordavexFactory::AddInterface<TKordavexStateFile41, IKordavexStateFile41>();
}

void RegisterSettingsComponents() {
    TKordavexFactory::AddInterface<TGlobalSettings, IGlobalSettings>();
    TKordavexFactory::AddInterface<TSystemIniFile, ISystemIniFile>();
    TKordavexFactory::AddInterface<TUserButtonIniFile, IUserButtonIniFile>();
}
