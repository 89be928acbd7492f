#pragma once
// The trainer's module: forwards every command the trainer gives (and the start and stop of
// its macros) through the master worker, keeps the session open, lists the trainees and
// answers the trainees' discovery broadcasts.
#include "BaseModule.h"
#include "CommandItems.h"
#include "Discovery.h"
#include "interfaces/Subject.h"

#include <memory>

class TMasterModule final : public TBaseModule, public IMasterModule {
public:
    TMasterModule();

    // IMasterModule
    TCombinedSubjectPtr GetOnSessionsList() const override { return FOnSessionsList; }
    TCombinedSubjectPtr GetOnSlavesList() const override { return FOnSlavesList; }
    TCombinedSubjectPtr GetOnUpdateSession() const override { return FOnUpdateSession; }
    void RequireSessionOverview() override;
    int GetPendingCommands() const override { return FCommandList->GetCount(); }
    // IRemoteModule
    TGUID GetConnectionFormInterface() const override { return TGUID{}; }
    void SetActive(bool AValue) override;
    void SetEnabled(bool AValue) override;

    // IFactoryManaged
    void InitializeInterfaceLinks() override;
    void Initialize() override;
    void Finalize() override;
    void FinalizeInterfaceLinks() override;

    // A command or macro-state notification (the observer's body; public for tests).
    void Update(const TGUID& AGuid, const TMessagePtr& AData);
    const TCommandListPtr& CommandList() const { return FCommandList; }
    // Discovery answers given (tests).
    const TDiscoveryServer& DiscoveryServer() const { return FIdUDPServer1; }

protected:
    bool IsMaster() const override { return true; }

private:
    void Execute();
    void Push(const TCommandListItemPtr& AItem);
    // Fetches the web sessions through the worker and publishes them on FOnSessionsList.
    void PublishSessionOverview(IMasterWorkerModule& AWorker);
    bool SessionOverviewRequired();

    TClassroomType FClassroomType = crtLocal;
    TCommandListPtr FCommandList;
    std::shared_ptr<IInterface> FCommandManager;
    std::atomic<bool> FForwarding{false};
    TDiscoveryServer FIdUDPServer1;
    std::mutex FLock;
    std::shared_ptr<IInterface> FMacro;
    TObserverPtr FObserver;
    TCombinedSubjectPtr FOnSessionsList;
    TCombinedSubjectPtr FOnSlavesList;
    TCombinedSubjectPtr FOnUpdateSession;
    bool FSessionOverviewRequired = false;
    // Fetches the session overview outside a running session.
    TWorkThread FOverviewThread;
    std::shared_ptr<ISlaveModule> FSlaveModule;
};
