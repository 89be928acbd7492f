#pragma once
// The local classroom's workers: the trainer's and the trainees' access to the classroom
// database on the trainer's PC (Firebird, through SOCI). Every value goes in as a bound
// parameter.
#include "BaseWorker.h"
#include "ClassroomSettings.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace soci {
class session;
}

class TCRDatabase : public TCRBaseWorkerModule {
public:
    TCRDatabase();
    ~TCRDatabase() override;

    // IBaseWorkerModule
    bool Connect() override;
    bool Connected() override;
    void Disconnect() override;
    void StartWorkerModule() override;
    void StopWorkerModule() override;

    int GetVersion() const { return FVersion; }
    // Waits before the reconnection attempts (2, 4, 8 s); tests shorten them.
    void SetReconnectDelaysMs(int AFirst) { FFirstReconnectDelayMs = AFirst; }

    // The SOCI connect text of this worker's login (slave or master definition).
    virtual std::string ConnectString(const TClassroomSettings& ASettings) const = 0;

protected:
    // Runs one statement group; on a lost link recovers the connection and runs it once more.
    // False after a failure, which is then the last error message.
    bool Run(const std::string& AWhat, const std::function<void(soci::session&)>& AStatements);
    void RollbackQuietly();
    // Ends the session, also one whose link is gone.
    void CloseConnection();

    std::unique_ptr<soci::session> FConnection;
    int FReconnectCount = 3;
    bool FTerminated = false;
    int FVersion = 1;

private:
    bool Recover();
    bool Open();

    std::string FConnectString;
    int FFirstReconnectDelayMs = 2000;
    bool FLinkLost = false;
    std::mutex FWaitLock;
    std::condition_variable FWake;
};

class TCRSlaveDatabase final : public TCRDatabase, public ISlaveDBWorkerModule {
public:
    std::string ConnectString(const TClassroomSettings& ASettings) const override;
    // ISlaveWorkerModule
    bool GetNextCommands() override;
    bool RegisterSelf() override;
    bool StayAlive() override;
    void GetIdOfNewestReset() override;
    void UnregisterSelf() override;

    // The PC name registered (the host name unless set).
    void SetPCName(std::string AValue) { FPCName = std::move(AValue); }
    const std::string& GetUserId() const { return FUserId; }

private:
    std::string FPCName;
};

class TCRMasterDatabase final : public TCRDatabase, public IMasterDBWorkerModule {
public:
    std::string ConnectString(const TClassroomSettings& ASettings) const override;
    // IMasterWorkerModule
    bool GetListOfSlaves(TSlavesList& ASlavesList) override;
    bool GetSessionOverview(TSessionsList& ASessionList) override;
    bool OpenSession() override;
    bool SetNextCommands() override;
    bool UpdateSession(std::string& ARemainingTime) override;
    void CloseSession() override;
    void DeleteCommandTable() override;
};

// Whether a SOCI error of the Firebird backend says the link to the server is gone.
bool IsLostLinkError(const std::exception& E);
