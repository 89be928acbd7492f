#include "Registration.h"

#include "ConnectionList.h"
#include "ElementList.h"
#include "ElementListSettings.h"
#include "HeartModel.h"
#include "SimulatorState.h"

void RegisterHeartModelComponents() {
    TKordavexFactory::AddInterface<THeartModel, IHeartModel>();
    TKordavexFactory::AddInterface<TSimState, ISimState>();
    TKordavexFactory::AddInterface<TConnectionList, IConnectionList>();
    TKordavexFactory::AddInterface<TElementList, IElementList>();
    TKordavexFactory::AddInterface<TElementListSettings, IElementListSettings>();
}
