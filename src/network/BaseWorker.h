#pragma once
// The common part of every classroom worker (database and web): the command queue, the
// trainee's read position, turning fetched rows into queued items, request timing and the
// error list.
#include "core/Factory.h"
#include "interfaces/Classroom.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One command row as the store answers it. The id is empty when the store gave none.
struct TCommandRow {
    std::optional<int64_t> Id;
    int32_t Command = 0;
    uint64_t CommandType = 0;
    int32_t IntParam = 0;
    double FloatParam = 0;
    int32_t BoolParam = 0;
    std::string ArrayParam;
    std::string MacroParam;
};

class TCRBaseWorkerModule : public TKordavexObject, public virtual IBaseWorkerModule {
public:
    // The key of the macro text's cipher in the database classroom: the same in every copy of
    // the program (22 letters and spaces).
    static constexpr const char* DefaultSessionId = "Kordavex classroom key";

    TCRBaseWorkerModule();

    // IBaseWorkerModule (the part every worker shares)
    std::string GetLastErrorMessage() const override;
    std::string GetAllErrors() const override;
    void ClearErrors() override;
    void LogDelays() override;
    void SetCommandList(const TCommandListPtr& ACommandList) override { FCommandList = ACommandList; }

    // Walks the rows in order and queues their items; returns how many were queued. A row
    // without an id is skipped; a full queue stops the walk with FCommandsId at the last row
    // queued, so the rest is read again next time.
    int ProcessRows(const std::vector<TCommandRow>& ARows);

    // The trainee's read position: the id of the last command row taken.
    int64_t GetCommandsId() const { return FCommandsId; }
    void SetCommandsId(int64_t AValue) { FCommandsId = AValue; }
    const std::string& GetSessionId() const { return FSessionId; }
    void SetSessionId(std::string AValue) { FSessionId = std::move(AValue); }
    // Pause after a macro row (100 ms; tests and fuzzing use 0).
    void SetMacroPauseMs(int AValue) { FMacroPauseMs = AValue; }

    // The macro text's cipher under the session identifier.
    std::string EncipherMacro(const std::string& AText) const;
    std::string DecipherMacro(const std::string& AText) const;

protected:
    // Journal line with the class name in front.
    void Log(const std::string& AText, int ALevel = 0) const;
    // Keeps the failure as the last error message and in the error list.
    void AddError(const std::string& AText);
    // Sets the last error message and appends a line to the error list, also when the list
    // ends with the same line (the caller decides what repeats).
    void AppendError(const std::string& ALine, const std::string& ALastMessage);
    void ClearLastError() {
        std::lock_guard Lock(FErrorLock);
        FLastErrorMessage.clear();
    }
    void BeginRequest();
    void EndRequest();
    std::string ClassName() const;

    TCommandListPtr FCommandList;
    int64_t FCommandsId = 0;
    std::string FLastErrorMessage;
    std::string FLastException;
    int64_t FMaxRequestTime = 0;
    int64_t FMinRequestTime = 0;
    int64_t FNumberOfRequests = 0;
    // Longest request since the last stay-alive (microseconds).
    int64_t FRequestTime = 0;
    int64_t FSumRequestTimes = 0;
    bool FSessionActive = false;
    std::string FSessionId = DefaultSessionId;
    std::string FUserId;

private:
    mutable std::mutex FErrorLock;
    std::vector<std::string> FErrorList;
    int FMacroPauseMs = 100;
    int64_t FRequestStart = 0;
};
