#include "Registration.h"

#include "ConnectionList.h"
#include "ElementList.h"
#include "ElementListSettings.h"
#include "HeartBlock.h"
#include "HeartModel.h"
#include "HeartRhythm.h"
#include "SimulatorState.h"

void RegisterHeartModelComponents() {
    TKordavexFactory::AddInterface<THeartModel, IHeartModel>();
    TKordavexFactory::AddInterface<TSimState, ISimState>();
    TKordavexFactory::AddInterface<TConnectionList, IConnectionList>();
    TKordavexFactory::AddInterface<TElementList, IElementList>();
    TKordavexFactory::AddInterface<TElementListSettings, IElementListSettings>();
    TKordavexFactory::AddInterface<THeartBlock, IHeartBlock>();
    TKordavexFactory::AddInterface<THeartRhythm, IHeartRhythm>();
}
