#pragma once
// The web classroom's wire protocol: resource paths, JSON keys, result codes and limits. Shared by
// the simulator's web workers and the classroom web service (server/); header-only, standard
// library only, so either side includes it without the other's dependencies.
#include <cstddef>
#include <string_view>

namespace kx::classroom {

// Every resource is a POST of a JSON object to <base address>/<resource>.
inline constexpr std::string_view rsGetState = "class_sessions/get_state.php";
inline constexpr std::string_view rsStartSession = "class_sessions/start.php";
inline constexpr std::string_view rsUpdateSession = "class_sessions/update.php";
inline constexpr std::string_view rsStopSession = "class_sessions/stop.php";
inline constexpr std::string_view rsGetSessions = "class_sessions/get_all.php";
inline constexpr std::string_view rsGetCommandId = "commands/get_id.php";
inline constexpr std::string_view rsGetCommands = "commands/get_all.php";
inline constexpr std::string_view rsDeleteCommands = "commands/delete_all.php";
inline constexpr std::string_view rsSetCommands = "commands/set_multiple.php";
inline constexpr std::string_view rsLogon = "slaves/logon.php";
inline constexpr std::string_view rsUpdateTrainee = "slaves/update.php";
inline constexpr std::string_view rsLogoff = "slaves/logoff.php";
inline constexpr std::string_view rsGetTrainees = "slaves/get_all.php";

inline constexpr std::string_view AllResources[] = {
    rsGetState,      rsStartSession, rsUpdateSession,  rsStopSession, rsGetSessions,
    rsGetCommandId,  rsGetCommands,  rsDeleteCommands, rsSetCommands, rsLogon,
    rsUpdateTrainee, rsLogoff,       rsGetTrainees};

// Request and answer keys.
inline constexpr std::string_view kyResult = "result";
inline constexpr std::string_view kySessionId = "class_session_id";
inline constexpr std::string_view kyAdminId = "admin_id";
inline constexpr std::string_view kyAccessId = "access_id";
inline constexpr std::string_view kyActive = "active";
inline constexpr std::string_view kyCommand = "command";
inline constexpr std::string_view kyCommandsId = "commands_id";
inline constexpr std::string_view kyCommands = "commands";
inline constexpr std::string_view kyName = "name";
inline constexpr std::string_view kyTraineeId = "slaves_id";
inline constexpr std::string_view kyQueryTime = "querytime";
inline constexpr std::string_view kyRemainingTime = "remaining_time";
inline constexpr std::string_view kyTrainees = "slaves";
inline constexpr std::string_view kySessions = "sessions";
// Optional in a transfer: the same batch id sent again (a retry after a lost answer) is stored once.
inline constexpr std::string_view kyBatchId = "batch_id";

// Columns of the "commands" rows (answers) and keys of the transferred command objects.
inline constexpr std::string_view clCommandsId = "COMMANDS_ID";
inline constexpr std::string_view clCommand = "command";
inline constexpr std::string_view clCommandType = "commandtype";
inline constexpr std::string_view clIntParam = "intparam";
inline constexpr std::string_view clFloatParam = "floatparam";
inline constexpr std::string_view clBoolParam = "boolparam";
inline constexpr std::string_view clArrayParam = "arrayparam";
inline constexpr std::string_view clMacroParam = "macroparam";
// Columns of the "slaves" rows.
inline constexpr std::string_view clTraineeId = "ID";
inline constexpr std::string_view clTraineeName = "NAME";
inline constexpr std::string_view clTraineeIp = "IP";
inline constexpr std::string_view clTraineeAlive = "ALIVE";
inline constexpr std::string_view clTraineeQueryTime = "QUERYTIME";
// Columns of the "sessions" rows.
inline constexpr std::string_view clSessionId = "class_session_id";
inline constexpr std::string_view clSessionAdmin = "admin_id";
inline constexpr std::string_view clSessionActive = "active";
inline constexpr std::string_view clValidFrom = "valid_from";
inline constexpr std::string_view clValidTo = "valid_to";
inline constexpr std::string_view clDuration = "duration";
inline constexpr std::string_view clFirstAccess = "first_access";
inline constexpr std::string_view clRemainingTime = "remaining_time";

// Result codes of every answer's "result".
enum TWebResult {
    wrTraineeExists = -1,
    wrNoTrainees = -2,
    wrOk = 0,
    wrNotOk = 1,
    wrSessionIdWrong = 2,
    wrNoSession = 3,
    wrAdminIdWrong = 4,
    wrParametersWrong = 5,
    wrStatementError = 6,
    wrException = 7,
    wrNameWrong = 8,
    wrTraineeIdWrong = 9,
    wrCommandWrong = 10,
    wrCommandsIdWrong = 11,
    wrNoCommands = 12,
    wrCommandTypeWrong = 13,
    wrSessionNotActive = 14,
    wrSessionAlreadyActive = 15,
    wrNoAccess = 16,
    wrSessionUsedUp = 17,
    wrNotANumber = 18, // set by the client: a "result" that is not a whole number
    wrNotJson = 19,    // set by the client: an answer that is not a JSON object
};

// The text of a result code, as the workers list it.
constexpr std::string_view WebResultText(int AResult) {
    switch (AResult) {
    case wrOk:
        return "OK";
    case wrNotOk:
        return "Not OK";
    case wrSessionIdWrong:
        return "Session ID is wrong";
    case wrNoSession:
        return "No session found";
    case wrAdminIdWrong:
        return "Admin ID is wrong";
    case wrParametersWrong:
        return "Parameters are wrong";
    case wrStatementError:
        return "Error while executing statement";
    case wrException:
        return "Exception";
    case wrNameWrong:
        return "Name is wrong";
    case wrTraineeIdWrong:
        return "Trainee ID is wrong";
    case wrCommandWrong:
        return "Command is wrong";
    case wrCommandsIdWrong:
        return "Commands ID is wrong";
    case wrNoCommands:
        return "No commands found";
    case wrCommandTypeWrong:
        return "Command type is wrong";
    case wrSessionNotActive:
        return "Session is not active";
    case wrSessionAlreadyActive:
        return "Session is already active";
    case wrNoAccess:
        return "No access";
    case wrTraineeExists:
        return "Trainee already exists";
    case wrNoTrainees:
        return "No trainees found";
    default:
        return "Undefined error";
    }
}

// Command indexes of the catalogue and the transferable command types (low 7 bits of
// "commandtype": 1 execute, 2 integer, 3 float, 4 Boolean, 5 array text, 6 macro text).
inline constexpr int MinCommandIndex = 100;
inline constexpr int MaxCommandIndex = 888;
inline constexpr int ResetCommandIndex = 100;
inline constexpr int MinCommandType = 1;
inline constexpr int MaxCommandType = 6;

// Limits the service enforces (over a limit: HTTP 413 or 400 with result 5).
inline constexpr std::size_t MaxRequestBody = 1024 * 1024;
inline constexpr std::size_t MaxCommandsPerTransfer = 500;
inline constexpr std::size_t MaxMacroText = 64 * 1024;
inline constexpr std::size_t MaxNameLength = 50;
inline constexpr std::size_t MaxArrayText = 50;

} // namespace kx::classroom
