#pragma once
// The component registry: one instance per registered interface GUID, four lifecycle phases,
// cached typed accessors for the most used components.
#include "../interfaces/Interface.h"
#include "../interfaces/Journal.h"
#include "KordavexError.h"

#include <atomic>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// Base of every registered component. The four phases are empty; a component overrides the
// ones it needs.
class TKordavexObject : public virtual IFactoryManaged {
public:
    void Finalize() override {}
    void FinalizeInterfaceLinks() override {}
    void Initialize() override {}
    void InitializeInterfaceLinks() override {}
    // The registry skips Finalize for objects that answer false.
    virtual bool ShouldFinalize() const { return true; }
    // Called by the registry before it drops the last reference; may raise (the registry logs
    // the error and goes on), unlike a destructor.
    virtual void BeforeDestruction() {}
};

// Class reference: a name and a virtual constructor.
struct TKordavexObjectClass {
    std::string ClassName;
    std::shared_ptr<TKordavexObject> (*Create)() = nullptr;

    template <class T>
    static TKordavexObjectClass Of() {
        return {ClassNameOf(typeid(T)), []() -> std::shared_ptr<TKordavexObject> { return std::make_shared<T>(); }};
    }
};

struct TKordavexFactoryComparer {
    static uint32_t Hash(const TGUID& G) {
        return (G.D1 & 0xFF000000u) + (uint32_t(G.D2 & 0xFF00u) << 8) + (uint32_t(G.D4[0]) << 4) + G.D4[5];
    }
    size_t operator()(const TGUID& G) const { return Hash(G); }
    bool operator()(const TGUID& A, const TGUID& B) const { return A == B; }
};

class THeartModelItem {
public:
    THeartModelItem(TKordavexObjectClass AClass, const TGUID& AGuid) : FKordavexObjectClass(std::move(AClass)), FGuid(AGuid) {}
    void CreateInterface();
    void InitializeInterfaceLinks();
    void Initialize();
    void Finalize();
    void FinalizeInterfaceLinks();
    void FreeInterface();
    const std::shared_ptr<TKordavexObject>& Instance() const { return FKordavexObjectInterface; }
    const TKordavexObjectClass& ObjectClass() const { return FKordavexObjectClass; }
    const TGUID& Guid() const { return FGuid; }

private:
    TKordavexObjectClass FKordavexObjectClass;
    TGUID FGuid;
    std::shared_ptr<TKordavexObject> FKordavexObjectInterface;
};

class TKordavexFactory {
public:
    // Register TClass under TIntf::IID. Raises "%s does not support interface %s" when TClass
    // does not implement TIntf and "Duplicates not allowed" for a GUID already registered.
    template <class TClass, class TIntf>
    static void AddInterface() {
        if constexpr (std::is_base_of_v<TIntf, TClass>) {
            AddInterface(TKordavexObjectClass::Of<TClass>(), TIntf::IID);
        } else {
            throw EKordavexError(ClassNameOf(typeid(TClass)) + " does not support interface " +
                                 GUIDToString(TIntf::IID));
        }
    }
    static void AddInterface(TKordavexObjectClass AClass, const TGUID& AGuid);
    static bool IsRegistered(const TGUID& AGuid);

    static void CreateInterfaces();
    static void InitializeInterfaceLinks();
    static void Initialize();
    static void Finalize();
    static void FinalizeInterfaceLinks();
    static void FreeInterfaces();

    // Empty for an unregistered GUID or an instance not yet created; with ARaise an unregistered
    // GUID raises "Interface {...} not found".
    static TInterfacePtr GetInterface(const TGUID& AGuid, bool ARaise);
    template <class I>
    static std::shared_ptr<I> GetInterface(bool ARaise = true) {
        return std::dynamic_pointer_cast<I>(GetInterface(I::IID, ARaise));
    }

    // The logs never return an empty reference: before the links are made and after release
    // they return do-nothing substitutes.
    static const std::shared_ptr<IErrorLog>& ErrorLog();
    static const std::shared_ptr<IKordavexDebug>& KordavexDebug();
    static const std::shared_ptr<IJournal>& Journal();
    static const std::shared_ptr<ISystemLog>& SystemLog();

    // Set once when Finalize begins; observers and stop routines skip their work while set.
    static bool Finalizing() { return FFinalizing.load(std::memory_order_acquire); }

    // End of the process (and of each test): drops every entry, caches and the flag.
    static void Clear();
    static TKordavexFactory& Instance();

    TKordavexFactory(const TKordavexFactory&) = delete;
    TKordavexFactory& operator=(const TKordavexFactory&) = delete;

    // Cached typed references, one slot per interface; filled by InitializeInterfaceLinks.
    template <class I>
    static std::shared_ptr<I>& CachedSlot() {
        static std::shared_ptr<I> Slot;
        return Slot;
    }

private:
    TKordavexFactory() = default;
    using TDictionary = std::unordered_map<TGUID, std::unique_ptr<THeartModelItem>, TKordavexFactoryComparer,
                                           TKordavexFactoryComparer>;
    TDictionary FDictionary;
    static std::atomic<bool> FFinalizing;

    static void FillCaches();
    static void ClearCaches();
};
