#pragma once
// The classroom modules: the trainer's master module and the trainee's slave module, each with
// its thread, over a worker chosen by the classroom type.
#include "ClassroomSettings.h"
#include "WorkThread.h"
#include "core/Factory.h"
#include "interfaces/Classroom.h"

#include <atomic>
#include <mutex>
#include <string>

class TBaseModule : public TKordavexObject, public virtual IRemoteModule {
public:
    TBaseModule();

    // IRemoteModule
    bool GetActive() const override { return FThread.Running(); }
    bool GetEnabled() const override { return FEnabled.load(); }
    bool GetLocalMasterPossible() const override { return FLocalMasterPossible; }
    TCombinedSubjectPtr GetOnConnectionChanged() const override { return FOnConnectionChanged; }
    std::string GetAllErrors() override;
    void ClearErrors() override;
    void LogDelays() override;
    void Terminate() override;

    // IFactoryManaged
    void Finalize() override;

    // Tests: this PC can (or cannot) host the classroom database.
    void SetLocalMasterPossible(bool AValue) { FLocalMasterPossible = AValue; }

protected:
    virtual bool IsMaster() const = 0;
    void Publish(TConnectEvent AEvent, const std::string& AError = {});
    void JournalLine(const std::string& AText, int ALevel = 0) const;
    // Runs the thread body's steps, catching what escapes: error log and ceFailure.
    void RunGuarded(const std::function<void()>& ABody);
    void SetWorker(const std::shared_ptr<IBaseWorkerModule>& AWorker);
    std::shared_ptr<IBaseWorkerModule> Worker() const;

    std::atomic<bool> FEnabled{false};
    bool FLocalMasterPossible = false;
    TCombinedSubjectPtr FOnConnectionChanged;
    TWorkThread FThread;

private:
    mutable std::mutex FWorkerLock;
    std::shared_ptr<IBaseWorkerModule> FBaseWorkerModule;
    std::string FTempAllErrors;
};
