/*
 * Registers heart model implementations with the component factory, each paired with the interface
 * it is looked up by.
 */
#include "Registration.h"

#include "Auto.h"
#include "AutoList.h"
#include "ConnectionList.h"
#include "ElementList.h"
#include "ElementListSettings.h"
#include "Exercise.h"
#include "HeartBlock.h"
#include "HeartModel.h"
#include "HeartRhythm.h"
#include "SimulatorState.h"

// Registers the simulation core: the model, state, connection and element lists, their settings,
// the automatic centre list and each automatic centre, including the demo pacemaker's atrial and
// ventricular ones.
void RegisterHeartEngineComponents() {
    TKordavexFactory::AddInterface<THeartModel, IHeartModel>();
    TKordavexFactory::AddInterface<TSimState, ISimState>();
    TKordavexFactory::AddInterface<TConnectionList, IConnectionList>();
    TKordavexFactory::AddInterface<TElementList, IElementList>();
    TKordavexFactory::AddInterface<TElementListSettings, IElementListSettings>();
    TKordavexFactory::AddInterface<TAutoList, IAutoList>();
    TKordavexFactory::AddInterface<TAutoSinus, IAutoSinus>();
    TKordavexFactory::AddInterface<TAutoLeftAtrium, IAutoLeftAtrium>();
    TKordavexFactory::AddInterface<TAutoAVNode, IAutoAVNode>();
    TKordavexFactory::AddInterface<TAutoLeftVentricle, IAutoLeftVentricle>();
    TKordavexFactory::AddInterface<TAutoRightVentricle, IAutoRightVentricle>();
    TKordavexFactory::AddInterface<TAutoDemoPMAtrium, IAutoDemoPMAtrium>();
    TKordavexFactory::AddInterface<TAutoDemoPMVentricle, IAutoDemoPMVentricle>();
}

// Registers the core through RegisterHeartEngineComponents, then adds the block, rhythm and
// exercise managers.
void RegisterHeartModelComponents() {
    RegisterHeartEngineComponents();
    TKordavexFactory::AddInterface<THeartBlock, IHeartBlock>();
    TKordavexFactory::AddInterface<THeartRhythm, IHeartRhythm>();
    TKordavexFactory::AddInterface<TExercise, IExercise>();
}
