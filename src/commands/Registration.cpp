#include "Registration.h"

#include "CommandManager.h"
#include "StateFile.h"

void RegisterCommandsComponents() {
    TKordavexFactory::AddInterface<TCommandManager, ICommandManager>();
    TKordavexFactory::AddInterface<TKordavexStateFile41, IKordavexStateFile41>();
}
