#pragma once
// The command library of the macros: Get_/Set_ routines and actions for every command the
// command manager knows (and every alias), generated at start-up, plus the enumeration names
// used as command values. Calls go through ICommandManager::CallMethod by name.
#include "MacroModule.h"
#include "interfaces/Commands.h"

#include <memory>

class TKordavexLib final : public TKordavexMacrosRTTIModule {
public:
    explicit TKordavexLib(TScript& AScript);

    void InitializeInterfaceLinks() override;
    // Registers the routines and constants once.
    void Initialize() override;
    void FinalizeInterfaceLinks() override;
    // Tests: a manager of their own instead of the registered one.
    void SetCommandManager(std::shared_ptr<ICommandManager> AManager) {
        FCommandManager = std::move(AManager);
    }
    size_t RoutineCount() const { return FRoutines; }

private:
    std::shared_ptr<ICommandManager> FCommandManager;
    bool FRegistered = false;
    size_t FRoutines = 0;

    void RegisterCommand(const std::string& AName, const IKordavexCommand& ACommand);
    void RegisterConstants();
    TScriptValue Call(TScriptCall& ACall, bool AArrayRead);
};
