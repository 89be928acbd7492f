#pragma once
// The trainee's module: its thread fetches the trainer's commands through the slave worker;
// the heart loop applies them, one per simulated millisecond.
#include "BaseModule.h"
#include "CommandItems.h"

#include <memory>

struct ICommandManager;

class TSlaveModule final : public TBaseModule, public ISlaveModule {
public:
    TSlaveModule();

    // ISlaveModule
    TCombinedSubjectPtr GetOnRemoteMacro() const override { return FOnRemoteMacro; }
    bool GetSessionActive() const override { return FLastSessionActive.load(); }
    int GetPendingCommands() const override { return FCommandList->GetCount(); }
    void ProcessRemoteCommands() override;
    // IRemoteModule
    TGUID GetConnectionFormInterface() const override;
    void SetActive(bool AValue) override;
    void SetEnabled(bool AValue) override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    const TCommandListPtr& CommandList() const { return FCommandList; }
    // Applies one received item (the heart loop's step; tests call it directly). False when the
    // item was refused.
    bool Apply(const ICommandListItem& AItem);
    // The slave thread sets it from every fetch; tests set it directly.
    void SetSessionActive(bool AValue) { FLastSessionActive = AValue; }
    // Items refused so far.
    int64_t Refused() const { return FRefused.load(); }

protected:
    bool IsMaster() const override { return false; }

private:
    void Execute();
    void Refuse(const ICommandListItem& AItem, const std::string& AReason);

    TCommandListPtr FCommandList;
    std::shared_ptr<ICommandManager> FCommandManager;
    std::atomic<bool> FLastSessionActive{false};
    TCombinedSubjectPtr FOnRemoteMacro;
    std::atomic<int64_t> FRefused{0};
};
