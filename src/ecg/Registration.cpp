/*
 * Registers each ECG component class with TKordavexFactory under the interface it implements, then
 * fills the pattern table through RegisterECGPatterns.
 */
#include "Registration.h"

#include "ECGContainer.h"
#include "ECGFactory.h"
#include "ECGSettings.h"
#include "ECGStorage.h"
#include "PatternManager.h"
#include "RecordFile.h"

void RegisterECGComponents() {
    TKordavexFactory::AddInterface<TECGStorage, IECGStorage>();
    TKordavexFactory::AddInterface<TECGSettings, IECGSettings>();
    TKordavexFactory::AddInterface<TECGContainer, IECGContainer>();
    TKordavexFactory::AddInterface<TECGFactoryComponent, IECGFactory>();
    TKordavexFactory::AddInterface<TPatternManager, IPatternManager>();
    TKordavexFactory::AddInterface<TRecordFile, IRecordFile>();
    RegisterECGPatterns();
}
