/*
 * Maps each core interface to its implementing class in TKordavexFactory, one AddInterface call
 * per pair.
 */
#include "Registration.h"

#include "Factory.h"
#include "JournalLogs.h"
#include "KordavexDebug.h"

void RegisterCoreComponents() {
    TKordavexFactory::AddInterface<TJournal, IJournal>();
    TKordavexFactory::AddInterface<TErrorLog, IErrorLog>();
    TKordavexFactory::AddInterface<TSystemLog, ISystemLog>();
    TKordavexFactory::AddInterface<TKordavexDebug, IKordavexDebug>();
}
