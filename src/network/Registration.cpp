#include "Registration.h"

#include "CRDatabase.h"
#include "MasterModule.h"
#include "SlaveModule.h"

void RegisterNetworkComponents() {
    TKordavexFactory::AddInterface<TSlaveModule, ISlaveModule>();
    TKordavexFactory::AddInterface<TMasterModule, IMasterModule>();
    TKordavexFactory::AddInterface<TCRSlaveDatabase, ISlaveDBWorkerModule>();
    TKordavexFactory::AddInterface<TCRMasterDatabase, IMasterDBWorkerModule>();
}
