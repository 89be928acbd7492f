#pragma once
// What the resource handlers share: the request being handled, the session row and its rules.
#include "ClassroomProtocol.h"
#include "Database.h"
#include "RequestFields.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kx::classroomd {

using TOrderedJson = nlohmann::ordered_json;

struct TRequest {
    const TJson& In;
    TOrderedJson& Out;
    soci::session& Sql;
    const TDatabase& Db;
    TDbClock Clock;
    const std::string& Peer;
    std::string SessionId; // checked before the handler runs (except for the sessions overview)
    int Status = 200;
    std::string Note; // a line for the log on success (starts, stops, logons)
};

struct TSessionRow {
    long long AdminId = 0;
    int Active = 0;
    int Ended = 0;
    std::string ValidFrom;
    std::optional<std::string> ValidTo;
    std::optional<int> DurationMin;
    std::optional<long long> FirstAccessUs;
    std::optional<std::string> AccessHash;
    std::optional<long long> TrainerSeenUs;
    long long LastCommandId = 0;
};

// The session row of R.SessionId; ALock: owned by the running transaction until it ends.
std::optional<TSessionRow> LoadSession(TRequest& R, bool ALock);
// The request's "admin_id" is the key of the session's admin (compared in constant time).
bool AdminMatches(TRequest& R, long long AAdminId);
// Ended by the administration, before its first day, after its last day or its minutes used.
bool UsedUp(const TSessionRow& ASession, const TDbClock& AClock);
// Time left as "HH:MM:SS" (at most "99:59:59", also when nothing limits the session).
std::string RemainingTime(const TSessionRow& ASession, const TDbClock& AClock);
// Microseconds since 1970 as "YYYY-MM-DD HH:MM:SS" (UTC).
std::string FormatTime(long long AUs);
// Days since 1970 of a 'YYYY-MM-DD' date; nullopt when it is not one.
std::optional<long long> EpochDays(std::string_view ADate);

// Handlers: each answers a result code and fills R.Out.
int GetState(TRequest& R);
int StartSession(TRequest& R);
int UpdateSession(TRequest& R);
int StopSession(TRequest& R);
int GetSessions(TRequest& R);
int GetCommandId(TRequest& R);
int GetCommands(TRequest& R);
int DeleteCommands(TRequest& R);
int SetCommands(TRequest& R);
int Logon(TRequest& R);
int UpdateTrainee(TRequest& R);
int Logoff(TRequest& R);
int GetTrainees(TRequest& R);

} // namespace kx::classroomd
