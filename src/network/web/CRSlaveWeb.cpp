/*
 * Implements the trainee's web worker. GetNextCommands waits for an active session, places the
 * reading position just before the newest Reset command, then fetches the rows after FCommandsId
 * and hands them to ProcessRows. RegisterSelf, StayAlive and UnregisterSelf keep the trainee known
 * to the service under FUserId.
 */
#include "CRWeb.h"

#include "interfaces/ClassroomProtocol.h"

namespace cl = kx::classroom;

bool TCRSlaveWeb::FindNewestReset() {
    const bool Ok =
        Request("find command", cl::rsGetCommandId,
                {{cl::kySessionId, FSessionId}, {cl::kyCommand, std::to_string(cl::ResetCommandIndex)}});
    if (Ok) {
        const auto It = FAnswer.find(std::string(cl::kyCommandsId));
        // A missing or non-integer id counts as 0, which sets the position to -1. Example: a
        // newest Reset at id 42 sets FCommandsId to 41, so the Reset itself is fetched next.
        const int64_t Id = It == FAnswer.end() ? 0 : cl::IntegerOf(*It).value_or(0);
        FCommandsId = Id - 1;
    }
    return Ok;
}

// Runs the same look-up and drops its result.
void TCRSlaveWeb::GetIdOfNewestReset() {
    FindNewestReset();
}

bool TCRSlaveWeb::GetNextCommands() {
    if (!FSessionActive) {
        bool Active = false;
        if (!RequestSessionState(Active) || !Active) return false;
        // Reading starts at the newest Reset; without that position (a failed look-up) the
        // session counts as not yet active, so a late trainee never replays the whole stream.
        if (!FindNewestReset()) return false;
        FSessionActive = true;
    }
    if (Request("get commands", cl::rsGetCommands,
                {{cl::kySessionId, FSessionId}, {cl::kyCommandsId, std::to_string(FCommandsId)}})) {
        std::vector<std::string> Refused;
        // Rows refused while reading are only counted and logged; the accepted rows are processed.
        const std::vector<TCommandRow> Rows = cl::ReadCommandRows(FAnswer, FCommandsId, Refused);
        for (const std::string& R : Refused) {
            ++FRefused;
            Log(R);
        }
        ProcessRows(Rows);
        FAnswer = nullptr;
    }
    // A wrong session id or an inactive session sends the next call back to waiting for a session
    // and a new Reset position.
    if (FLastResult == cl::wrSessionIdWrong || FLastResult == cl::wrSessionNotActive) FSessionActive = false;
    return FSessionActive;
}

bool TCRSlaveWeb::RegisterSelf() {
    Log("Register as " + FName);
    Request("register trainee", cl::rsLogon, {{cl::kySessionId, FSessionId}, {cl::kyName, FName}});
    // An already registered trainee (wrTraineeExists) also counts as success.
    if (FLastResult != cl::wrOk && FLastResult != cl::wrTraineeExists) return false;
    FUserId = AnswerText(cl::kyTraineeId);
    return true;
}

bool TCRSlaveWeb::StayAlive() {
    // The time of the last request is reported, then reset to 0.
    const int64_t QueryTime = FRequestTime;
    Request("update trainee", cl::rsUpdateTrainee,
            {{cl::kySessionId, FSessionId},
             {cl::kyTraineeId, FUserId},
             {cl::kyQueryTime, std::to_string(QueryTime)}});
    FRequestTime = 0;
    // A transport failure counts as alive: only the service's own refusals end the session.
    return FLastResult != cl::wrNotOk && FLastResult != cl::wrSessionIdWrong &&
           FLastResult != cl::wrNoSession && FLastResult != cl::wrTraineeIdWrong;
}

void TCRSlaveWeb::UnregisterSelf() {
    Log("Unregister");
    Request("unregister trainee", cl::rsLogoff, {{cl::kySessionId, FSessionId}, {cl::kyTraineeId, FUserId}});
    // The trainee id is cleared whatever the service answered.
    FUserId.clear();
}
