#include "Registration.h"

#include "ECGFactory.h"
#include "ECGStorage.h"
#include "PatternManager.h"

void RegisterECGComponents() {
    TKordavexFactory::AddInterface<TECGStorage, IECGStorage>();
    TKordavexFactory::AddInterface<TECGFactoryComponent, IECGFactory>();
    TKordavexFactory::AddInterface<TPatternManager, IPatternManager>();
    RegisterECGPatterns();
}
