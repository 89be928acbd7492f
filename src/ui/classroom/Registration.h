#pragma once
// The classroom's dialogs in the form registry: the local classroom's connect dialog
// (IConnectDBSlaveForm), the connection details and the connected trainees.
void RegisterClassroomDialogs();
