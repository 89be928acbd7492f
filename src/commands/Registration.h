#pragma once
// Registers the components of the command library: the command manager (ICommandManager) and the
// state files (IKordavexStateFile41).
void RegisterCommandsComponents();
// The settings components: the classroom settings (ISystemIniFile), the user buttons
// (IUserButtonIniFile) and the global options (IGlobalSettings). Apart from the commands because
// they read and write the user's Ini folder when made: the program registers them, tests where
// they want them.
void RegisterSettingsComponents();
