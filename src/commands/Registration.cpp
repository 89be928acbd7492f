#include "Registration.h"

#include "CommandManager.h"

void RegisterCommandsComponents() {
    TKordavexFactory::AddInterface<TCommandManager, ICommandManager>();
}
