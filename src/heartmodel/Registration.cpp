#include "Registration.h"

#include "ConnectionList.h"
#include "ElementList.h"
#include "ElementListSettings.h"
#include "core/Factory.h"

void RegisterHeartModelComponents() {
    TKordavexFactory::AddInterface<TConnectionList, IConnectionList>();
    TKordavexFactory::AddInterface<TElementList, IElementList>();
    TKordavexFactory::AddInterface<TElementListSettings, IElementListSettings>();
}
