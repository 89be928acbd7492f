#pragma once
// The web classroom's windows: the trainee's connect dialog (IConnectWebSlaveForm), the trainer's
// list of available sessions, and the list of web classroom errors. Main thread only.
#include "interfaces/Interface.h"

class QMenu;
class QWidget;

// Registry GUIDs of the two list windows (the connect dialog uses IID_IConnectWebSlaveForm).
inline constexpr TGUID dlgWebClassroomErrors = TGUID::FromString("{7E0B5C1A-2F4D-4B8E-9C31-5A6D7E8F9A01}");
inline constexpr TGUID dlgAvailableSessions = TGUID::FromString("{7E0B5C1A-2F4D-4B8E-9C31-5A6D7E8F9A02}");

// Registers the three dialogs with TFormFactory (once at start-up).
void RegisterWebClassroomDialogs();
// Wires the Classroom menu's "Web Classroom Errors..." and "Available Sessions..." items (found
// by their captions) to their windows and enables them.
void ConnectWebClassroomMenu(QMenu& AClassroomMenu, QWidget* AOwner);
