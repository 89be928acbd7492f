#pragma once
// Registers the components of the command library: the command manager (ICommandManager).
void RegisterCommandsComponents();
