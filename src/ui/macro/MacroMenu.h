#pragma once
// The main window's Macro menu: the macro window's operations with their shortcuts, enabled as
// the macro's state allows.
class QMenu;
class QWidget;
struct IMacroForm;

// Creates the macro window (when the form registry has it), fills AMenu with its operations and
// returns it; null, leaving AMenu alone, when there is none.
IMacroForm* ConnectMacroWindow(QWidget& AMainWindow, QMenu& AMenu);
// The macro window when it exists.
IMacroForm* AvailableMacroWindow();
