#include "Registration.h"

#include "HeartModel.h"
#include "SimulatorState.h"

void RegisterHeartModelComponents() {
    TKordavexFactory::AddInterface<THeartModel, IHeartModel>();
    TKordavexFactory::AddInterface<TSimState, ISimState>();
}
