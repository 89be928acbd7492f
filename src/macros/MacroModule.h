#pragma once
// Base of the macro libraries: each registers its routines, types, constants, classes and
// objects on the library script (the parent scope of the user's macro) and follows the
// macro component's lifecycle and run hooks.
#include "interfaces/Interface.h"
#include "script/Script.h"

#include <atomic>
#include <functional>

// The macro component's publishing method (message kind, message).
using TOnNotify = std::function<void(const TGUID&, const TMessagePtr&)>;

class TKordavexMacrosRTTIModule {
public:
    explicit TKordavexMacrosRTTIModule(TScript& AScript) : FScript(AScript) {}
    virtual ~TKordavexMacrosRTTIModule() = default;

    void SetOnNotify(TOnNotify AOnNotify) { FOnNotify = std::move(AOnNotify); }
    // Written by the user-interface side (pause/stop buttons), read by waits of the macro.
    void SetTerminated(bool AValue) { FTerminated.store(AValue, std::memory_order_relaxed); }
    void SetPause(bool AValue) { FPause.store(AValue, std::memory_order_relaxed); }
    bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
    bool Paused() const { return FPause.load(std::memory_order_relaxed); }

    virtual void AfterExecution() {}
    virtual void BeforeExecution() {}
    virtual void Finalize() {}
    virtual void FinalizeInterfaceLinks() {}
    virtual void Initialize() {}
    virtual void InitializeInterfaceLinks() {}

protected:
    TScript& FScript;
    TOnNotify FOnNotify;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FPause{false};

    void Notify(const TGUID& AKind, const TMessagePtr& AMessage) {
        if (FOnNotify) FOnNotify(AKind, AMessage);
    }
};
