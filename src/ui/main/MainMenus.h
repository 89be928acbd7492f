#pragma once
// The main window's command menus as tables: each row names a command (index, name, caption,
// Ctrl+Shift shortcut, check item). The window shows only the rows whose command the command manager
// knows, so the menus grow as commands are added. Qt-free.
#include "interfaces/Interface.h"

#include <span>

struct TMenuCommand {
    int CmdIdx;           // 0: a separator
    const char* Name;     // the command's name
    const char* Caption;  // the menu text
    const char* Shortcut; // key sequence text, empty when none
    bool CheckItem;       // a Boolean command shown as a check item
};

std::span<const TMenuCommand> ParametersMenuCommands();
std::span<const TMenuCommand> RhythmsMenuCommands();
std::span<const TMenuCommand> BlocksMenuCommands();
std::span<const TMenuCommand> DemosMenuCommands();

// A menu item that opens a dialog of the form registry; disabled while none is registered.
struct TMenuDialog {
    const char* ObjectName; // accessible and automation name
    const char* Caption;
    TGUID Dialog;
};
std::span<const TMenuDialog> ParametersMenuDialogs();
std::span<const TMenuDialog> InterfaceMenuDialogs();
// The demo devices' parameter dialogs, at the end of the Demos menu.
std::span<const TMenuDialog> DemosMenuDialogs();

// Items of the menus whose contents come with their own windows (Macro): shown, disabled until
// then.
std::span<const char* const> MacroMenuCaptions();

// The Classroom menu's items; the classroom menu (ui/classroom) enables and runs them.
struct TMenuEntry {
    const char* ObjectName;
    const char* Caption;
};
std::span<const TMenuEntry> ClassroomMenuEntries();

// The command index of the "Reset" action (menu item and buttons).
constexpr int KResetCmdIdx = 100;
