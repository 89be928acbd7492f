/*
 * Keeps one registry of components, keyed by interface GUID, where each entry owns its class
 * reference and, once created, the shared instance. Callers register classes with AddInterface,
 * then call CreateInterfaces, InitializeInterfaceLinks (which also fills the four cached log
 * slots), Initialize, Finalize (which sets the finalizing flag and also runs
 * FinalizeInterfaceLinks), FreeInterfaces and Clear. Each phase walks the dictionary in its own
 * iteration order, which the code does not fix. The log accessors return the filled slot, or else
 * a do-nothing substitute.
 */
#include "Factory.h"

#include "Substitutes.h"

std::atomic<bool> TKordavexFactory::FFinalizing{false};

namespace {

// Both the slot and the substitute are function-local statics, so the returned reference stays
// valid after the call; each interface type gets its own substitute, made on first use.
template <class I, class TNull>
const std::shared_ptr<I>& LogOrSubstitute() {
    static const std::shared_ptr<I> Substitute = std::make_shared<TNull>();
    const auto& Slot = TKordavexFactory::CachedSlot<I>();
    return Slot ? Slot : Substitute;
}

template <class I>
void FillSlot() {
    // A registered GUID whose object is not created yet, or does not implement I, still leaves the
    // slot empty, so the accessor keeps returning the substitute.
    if (TKordavexFactory::IsRegistered(I::IID))
        TKordavexFactory::CachedSlot<I>() = TKordavexFactory::GetInterface<I>(false);
}

} // namespace

void THeartModelItem::CreateInterface() {
    // Creates only when empty, so a second CreateInterfaces keeps the objects that already exist.
    if (!FKordavexObjectInterface) FKordavexObjectInterface = FKordavexObjectClass.Create();
}
void THeartModelItem::InitializeInterfaceLinks() {
    if (FKordavexObjectInterface) FKordavexObjectInterface->InitializeInterfaceLinks();
}
void THeartModelItem::Initialize() {
    if (FKordavexObjectInterface) FKordavexObjectInterface->Initialize();
}
void THeartModelItem::Finalize() {
    if (FKordavexObjectInterface && FKordavexObjectInterface->ShouldFinalize()) FKordavexObjectInterface->Finalize();
}
void THeartModelItem::FinalizeInterfaceLinks() {
    if (FKordavexObjectInterface) FKordavexObjectInterface->FinalizeInterfaceLinks();
}
void THeartModelItem::FreeInterface() {
    // Moving the pointer out empties the entry first, so GetInterface returns empty from here on.
    // BeforeDestruction runs only when no other holder shares the object. The object is released
    // at scope end even when BeforeDestruction throws.
    auto Object = std::move(FKordavexObjectInterface);
    if (Object && Object.use_count() == 1) Object->BeforeDestruction();
}

TKordavexFactory& TKordavexFactory::Instance() {
    static TKordavexFactory Factory;
    return Factory;
}

void TKordavexFactory::AddInterface(TKordavexObjectClass AClass, const TGUID& AGuid) {
    auto& D = Instance().FDictionary;
    // The check comes before the insertion, so a duplicate GUID leaves the registry unchanged.
    if (D.contains(AGuid)) throw EKordavexError("Duplicates not allowed");
    D.emplace(AGuid, std::make_unique<THeartModelItem>(std::move(AClass), AGuid));
}

bool TKordavexFactory::IsRegistered(const TGUID& AGuid) { return Instance().FDictionary.contains(AGuid); }

void TKordavexFactory::CreateInterfaces() {
    for (auto& [G, Item] : Instance().FDictionary) Item->CreateInterface();
}

void TKordavexFactory::FillCaches() {
    // Fixed order; an accessor is filled only when its GUID is registered.
    FillSlot<IErrorLog>();
    FillSlot<IKordavexDebug>();
    FillSlot<IJournal>();
    FillSlot<ISystemLog>();
}

void TKordavexFactory::ClearCaches() {
    CachedSlot<IErrorLog>().reset();
    CachedSlot<IKordavexDebug>().reset();
    CachedSlot<IJournal>().reset();
    CachedSlot<ISystemLog>().reset();
}

void TKordavexFactory::InitializeInterfaceLinks() {
    FillCaches();
    for (auto& [G, Item] : Instance().FDictionary) Item->InitializeInterfaceLinks();
}

void TKordavexFactory::Initialize() {
    for (auto& [G, Item] : Instance().FDictionary) Item->Initialize();
}

void TKordavexFactory::Finalize() {
    // The flag is set before any component's Finalize runs, so components already see Finalizing()
    // as true during their own Finalize.
    FFinalizing.store(true, std::memory_order_release);
    for (auto& [G, Item] : Instance().FDictionary) Item->Finalize();
    FinalizeInterfaceLinks();
}

void TKordavexFactory::FinalizeInterfaceLinks() {
    for (auto& [G, Item] : Instance().FDictionary) Item->FinalizeInterfaceLinks();
}

void TKordavexFactory::FreeInterfaces() {
    // The cached slots hold references too. Clearing them first lets use_count reach 1 for the log
    // components, so their BeforeDestruction runs.
    ClearCaches();
    auto& D = Instance().FDictionary;
    for (auto& [G, Item] : D) {
        try {
            // A failure of one entry is logged, and the loop goes on to release the remaining
            // entries.
            Item->FreeInterface();
        } catch (const std::exception& E) {
            // The error log itself may already be gone: then the substitute drops the line.
            auto Log = GetInterface<IErrorLog>(false);
            (Log ? Log : ErrorLog())->Write(std::string("TKordavexFactory"), E);
        }
    }
}

TInterfacePtr TKordavexFactory::GetInterface(const TGUID& AGuid, bool ARaise) {
    auto& D = Instance().FDictionary;
    auto It = D.find(AGuid);
    if (It == D.end()) {
        if (ARaise) throw EKordavexError("Interface " + GUIDToString(AGuid) + " not found");
        return nullptr;
    }
    // This can be empty before CreateInterfaces or after FreeInterfaces, even for a registered
    // GUID.
    return It->second->Instance();
}

const std::shared_ptr<IErrorLog>& TKordavexFactory::ErrorLog() { return LogOrSubstitute<IErrorLog, TNullErrorLog>(); }
const std::shared_ptr<IKordavexDebug>& TKordavexFactory::KordavexDebug() {
    return LogOrSubstitute<IKordavexDebug, TNullKordavexDebug>();
}
const std::shared_ptr<IJournal>& TKordavexFactory::Journal() { return LogOrSubstitute<IJournal, TNullJournal>(); }
const std::shared_ptr<ISystemLog>& TKordavexFactory::SystemLog() {
    return LogOrSubstitute<ISystemLog, TNullSystemLog>();
}

void TKordavexFactory::Clear() {
    ClearCaches();
    Instance().FDictionary.clear();
    // The flag is reset last, after the caches and the dictionary are emptied, so the registry
    // returns to its state before registration.
    FFinalizing.store(false, std::memory_order_release);
}
