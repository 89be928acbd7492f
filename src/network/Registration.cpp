/*
 * Registers each network module and worker class with TKordavexFactory under its interface, so
 * GetInterface can resolve the master and slave modules and their database and web workers.
 */
#include "Registration.h"

#include "CRDatabase.h"
#include "MasterModule.h"
#include "SlaveModule.h"
#include "web/CRWeb.h"

void RegisterNetworkComponents() {
    TKordavexFactory::AddInterface<TSlaveModule, ISlaveModule>();
    TKordavexFactory::AddInterface<TMasterModule, IMasterModule>();
    TKordavexFactory::AddInterface<TCRSlaveDatabase, ISlaveDBWorkerModule>();
    TKordavexFactory::AddInterface<TCRMasterDatabase, IMasterDBWorkerModule>();
    TKordavexFactory::AddInterface<TCRSlaveWeb, ISlaveWebWorkerModule>();
    TKordavexFactory::AddInterface<TCRMasterWeb, IMasterWebWorkerModule>();
}
