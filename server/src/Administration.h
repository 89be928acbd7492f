#pragma once
// The administration commands on the database: admins and class sessions.
#include "Database.h"

#include <optional>
#include <string>
#include <vector>

namespace kx::classroomd {

// Adds an admin; answers the new key (128 random bits), which is stored only as its SHA-256.
// Throws std::runtime_error for a bad or taken name.
std::string AddAdmin(TDatabase& ADb, const std::string& AName);

struct TNewSession {
    std::string Admin;
    std::optional<std::string> ValidFrom; // 'YYYY-MM-DD'; default: today
    std::optional<std::string> ValidTo;   // default: no end
    std::optional<int> DurationMin;       // default: no limit
};
// Adds a class session; answers its id (100 random bits as 20 base32 characters).
std::string AddSession(TDatabase& ADb, const TNewSession& ASession);

struct TSessionInfo {
    std::string Id, Admin, ValidFrom, ValidTo, FirstAccess, RemainingTime;
    int Active = 0, Ended = 0, DurationMin = 0, Trainees = 0;
    long long Commands = 0;
};
std::vector<TSessionInfo> ListSessions(TDatabase& ADb);
// Ends a session for good; false when there is none with AId.
bool EndSession(TDatabase& ADb, const std::string& AId);

} // namespace kx::classroomd
