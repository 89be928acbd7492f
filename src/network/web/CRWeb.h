#pragma once
// The web classroom's workers: the trainer's and the trainees' access to the classroom web
// service, one JSON POST per operation over HTTPS (libcurl). TCRWeb is the transport with its
// result codes, error list, timing and back-off; TCRSlaveWeb and TCRMasterWeb are the two roles.
// Each worker is used by one module thread only; StopWorkerModule may come from another thread.
#include "WebAnswer.h"
#include "network/BaseWorker.h"
#include "network/ClassroomSettings.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

typedef void CURL;
struct curl_slist;

class TCRWeb : public TCRBaseWorkerModule {
public:
    // Limits of one exchange (the service's answers are small; a stalled one must not hold the
    // classroom thread for ever).
    static constexpr long KConnectTimeoutMs = 5000;
    static constexpr long KRequestTimeoutMs = 15000;
    static constexpr size_t KMaxAnswer = 4 * 1024 * 1024;

    TCRWeb();
    ~TCRWeb() override;

    // IBaseWorkerModule
    bool Connect() override;
    bool Connected() override { return FPrepared; }
    void Disconnect() override;
    void StartWorkerModule() override;
    void StopWorkerModule() override;

    int GetLastResult() const { return FLastResult; }
    int GetErrorCount() const { return FErrorCount; }
    bool GetSessionActive() const { return FSessionActive; }
    // The wait after a transport failure: AFirstMs, doubled after each further failure up to
    // AMaxMs (0: no wait; tests).
    void SetBackoff(int AFirstMs, int AMaxMs) {
        FBackoffFirstMs = AFirstMs;
        FBackoffMaxMs = AMaxMs;
    }
    // The whole-request limit (tests shorten it).
    void SetRequestTimeoutMs(long AValue) { FRequestTimeoutMs = AValue; }

protected:
    // Takes what the role needs from the settings (trainee name, admin key).
    virtual void ReadSettings(const TClassroomSettings& ASettings) = 0;
    // Sets up the client for the configured address; false (with the reason as the last error)
    // when the address is refused.
    bool Prepare();
    // One exchange: true when the answer's result is 0. The answer object is then in FAnswer.
    // Raises EKordavexError at the 11th transport failure in a row.
    bool Request(std::string_view ATitle, std::string_view AResource, const kx::classroom::TJson& ABody);
    // The session-state request; AActive tells whether the service reports the session active.
    bool RequestSessionState(bool& AActive);
    std::string AnswerText(std::string_view AKey) const;

    kx::classroom::TJson FAnswer;
    int FLastResult = 18;
    int FErrorCount = 0;
    std::string FURL;

private:
    void Outcome(std::string_view ATitle, int AResult);
    void TransportFailure(std::string_view ATitle, const std::string& AMessage);
    void WaitBeforeRetry();
    static int Progress(void* AThis, long long, long long, long long, long long);
    static size_t Write(char* AData, size_t ASize, size_t ACount, void* AThis);

    CURL* FCurl = nullptr;
    curl_slist* FHeaders = nullptr;
    std::string FUserAgent;
    std::string FAnswerText;
    bool FAnswerTooLarge = false;
    bool FPrepared = false;
    long FRequestTimeoutMs = KRequestTimeoutMs;
    int FBackoffFirstMs = 100;
    int FBackoffMaxMs = 4000;
    int64_t FRequestStartedUs = 0;
    std::mutex FStopLock;
    std::condition_variable FStopWake;
    std::atomic<bool> FStopping{false};
};

class TCRSlaveWeb final : public TCRWeb, public ISlaveWebWorkerModule {
public:
    // ISlaveWorkerModule
    bool GetNextCommands() override;
    bool RegisterSelf() override;
    bool StayAlive() override;
    void GetIdOfNewestReset() override;
    void UnregisterSelf() override;

    const std::string& GetUserId() const { return FUserId; }
    // Rows of answers refused so far (tests).
    int64_t Refused() const { return FRefused; }

protected:
    void ReadSettings(const TClassroomSettings& ASettings) override { FName = ASettings.SlaveName; }

private:
    bool FindNewestReset();

    std::string FName;
    int64_t FRefused = 0;
};

class TCRMasterWeb final : public TCRWeb, public IMasterWebWorkerModule {
public:
    // IMasterWorkerModule
    bool GetListOfSlaves(TSlavesList& ASlavesList) override;
    bool GetSessionOverview(TSessionsList& ASessionList) override;
    bool OpenSession() override;
    bool SetNextCommands() override;
    bool UpdateSession(std::string& ARemainingTime) override;
    void CloseSession() override;
    void DeleteCommandTable() override;

    const std::string& GetAccessId() const { return FAccessId; }
    // The transfer of one item as the service takes it; empty when the item cannot travel (an
    // array text over 50 characters, a macro text over the service's limit).
    std::optional<kx::classroom::TJson> ItemJson(const ICommandListItem& AItem) const;

protected:
    void ReadSettings(const TClassroomSettings& ASettings) override { FAdminKey = ASettings.AdminKey; }

private:
    std::string FAdminKey;
    std::string FAccessId = "0";
    // Items the service confirmed since the session opened; the next batch's id follows it.
    int64_t FSent = 0;
    // Items of a transfer whose answer was lost: the retry sends exactly these again.
    int FUnconfirmed = 0;
    // Makes the batch ids of this session opening unique.
    std::string FBatchPrefix;
};
