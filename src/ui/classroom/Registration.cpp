/*
 * Registers three classroom dialog classes with TFormFactory, each under its own ID, so the
 * registry can create them when asked.
 */
#include "Registration.h"

#include "ConnectDBSlaveForm.h"
#include "ConnectedUsersForm.h"
#include "ConnectionDetailsForm.h"
#include "interfaces/Classroom.h"
#include "ui/DialogIds.h"

void RegisterClassroomDialogs() {
    TFormFactory::AddInterface<TConnectDBSlaveForm>(IID_IConnectDBSlaveForm);
    TFormFactory::AddInterface<TConnectionDetailsForm>(dlgConnectionDetails);
    TFormFactory::AddInterface<TConnectedUsersForm>(dlgConnectedUsers);
}
