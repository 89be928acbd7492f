/*
 * Implements the trainer's web worker: each call sends one request through Request with the
 * session id and admin key, then reads FLastResult and FAnswer. OpenSession resets the batch
 * counters and draws a random batch prefix. SetNextCommands converts queued items with ItemJson
 * and sends them as one batch whose id joins that prefix to a sent count, popping them only once
 * the service confirms. SetNextCommands, UpdateSession and GetListOfSlaves clear FSessionActive on
 * the results that end a session, and each returns it.
 */
#include "CRWeb.h"

#include "interfaces/ClassroomProtocol.h"
#include "network/CommandItems.h"

#include <charconv>
#include <sys/random.h>

namespace cl = kx::classroom;

namespace {
std::string PointText(double AValue) {
    // Always a point, whatever the machine's number format.
    char B[64];
    const auto [P, Ec] = std::to_chars(B, B + sizeof B, AValue);
    // A conversion failure gives "0" rather than an empty field.
    return Ec == std::errc() ? std::string(B, P) : std::string("0");
}

// Reads ABytes random bytes into a 16-byte buffer and writes two lowercase hex digits per byte; a
// short read throws. Example: 8 bytes give 16 characters.
std::string RandomHex(int ABytes) {
    unsigned char B[16] = {};
    if (::getrandom(B, size_t(ABytes), 0) != ABytes) throw EKordavexError("getrandom failed");
    static const char* Digits = "0123456789abcdef";
    std::string R;
    for (int I = 0; I < ABytes; ++I) {
        R += Digits[B[I] >> 4];
        R += Digits[B[I] & 15];
    }
    return R;
}
} // namespace

// Fields are filled by testing the item against each concrete type; nullopt means an array or
// enciphered macro too long for the service, which SetNextCommands treats as unsendable.
std::optional<cl::TJson> TCRMasterWeb::ItemJson(const ICommandListItem& AItem) const {
    cl::TJson J = {{cl::clCommand, std::to_string(AItem.GetCommand())},
                   {cl::clCommandType, std::to_string(int(AItem.GetCommandType()) & 0x7F)}};
    if (auto* P = dynamic_cast<const TIntegerItem*>(&AItem))
        J[std::string(cl::clIntParam)] = std::to_string(P->Value);
    if (auto* P = dynamic_cast<const TFloatItem*>(&AItem))
        J[std::string(cl::clFloatParam)] = PointText(P->Value);
    if (auto* P = dynamic_cast<const TBoolItem*>(&AItem))
        J[std::string(cl::clBoolParam)] = P->Value ? "1" : "0";
    if (auto* P = dynamic_cast<const TArrayItem*>(&AItem)) {
        if (P->Value.size() > cl::MaxArrayText) return std::nullopt;
        J[std::string(cl::clArrayParam)] = P->Value;
    }
    if (auto* P = dynamic_cast<const TMacroItem*>(&AItem)) {
        // The limit applies to the enciphered text, not to the macro itself.
        std::string Text = EncipherMacro(P->Macro);
        if (Text.size() > cl::MaxMacroText) return std::nullopt;
        J[std::string(cl::clMacroParam)] = std::move(Text);
    }
    return J;
}

// Counters and prefix are reset for each session, so batch numbering restarts at 1 under a fresh
// prefix.
bool TCRMasterWeb::OpenSession() {
    Log("Open session");
    FSent = 0;
    FUnconfirmed = 0;
    FBatchPrefix = RandomHex(8);
    const bool Ok = Request("start session", cl::rsStartSession,
                            {{cl::kySessionId, FSessionId}, {cl::kyAdminId, FAdminKey}});
    // The access id is taken from any object answer, even a failed one, and goes along with later
    // update and stop requests.
    if (FAnswer.is_object() && FAnswer.contains(std::string(cl::kyAccessId)))
        FAccessId = AnswerText(cl::kyAccessId);
    if (Ok) FSessionActive = true;
    return Ok;
}

bool TCRMasterWeb::SetNextCommands() {
    // An empty or missing list counts as success: there is nothing to send.
    if (!FCommandList || FCommandList->GetEmpty()) return true;
    cl::TJson Commands = cl::TJson::array();
    int Count = FCommandList->GetCount();
    // After an unconfirmed send, only that many items are sent again, so the batch matches the one
    // the service may already hold. Example: 3 sent without confirmation and 5 now queued gives
    // Count 3.
    if (FUnconfirmed > 0) Count = std::min(Count, FUnconfirmed);
    for (int I = 0; I < Count; ++I) {
        const TCommandListItemPtr Item = FCommandList->Get(I);
        if (!Item) continue;
        auto J = ItemJson(*Item);
        if (J) {
            Commands.push_back(std::move(*J));
            continue;
        }
        // A too-large item after others cuts the batch to the items before it.
        if (I > 0) {
            // Everything before it goes now; the item itself is dropped next round.
            Count = I;
            break;
        }
        // It would be refused for ever and hold up everything behind it.
        FCommandList->Pop();
        // A too-large first item is popped and reported, and nothing is sent this round.
        const std::string E =
            "Command " + std::to_string(Item->GetCommand()) + " dropped: too large for the web classroom";
        Log(E);
        AppendError("transfer commands: " + E, E);
        return FSessionActive;
    }
    // Example: FSent 7 gives the batch id prefix plus "-8"; FSent grows only on confirmation, so a
    // retry reuses the id.
    const std::string Batch = FBatchPrefix + "-" + std::to_string(FSent + 1);
    Request("transfer commands", cl::rsSetCommands,
            {{cl::kySessionId, FSessionId},
             {cl::kyAdminId, FAdminKey},
             {cl::kyCommands, std::move(Commands)},
             {cl::kyBatchId, Batch}});
    if (FLastResult == cl::wrOk) {
        // Exactly the items counted before sending leave the queue; later ones stay.
        for (int I = 0; I < Count; ++I)
            FCommandList->Pop();
        FSent += Count;
        FUnconfirmed = 0;
    } else if (FLastResult == cl::wrException) {
        // The service may have stored the batch before the answer got lost: the retry must be
        // the same batch, or its id would hide the items added to it.
        FUnconfirmed = Count;
    }
    // Other failures keep the session, and the items stay queued for the next round.
    if (FLastResult == cl::wrNoSession || FLastResult == cl::wrSessionNotActive) FSessionActive = false;
    return FSessionActive;
}

bool TCRMasterWeb::UpdateSession(std::string& ARemainingTime) {
    Request("update session", cl::rsUpdateSession,
            {{cl::kySessionId, FSessionId}, {cl::kyAdminId, FAdminKey}, {cl::kyAccessId, FAccessId}});
    // The remaining time is read and trimmed to five characters whatever the result.
    ARemainingTime = AnswerText(cl::kyRemainingTime).substr(0, 5);
    // Only these results end the session; any other result leaves it active.
    switch (FLastResult) {
    case cl::wrNotOk:
    case cl::wrSessionIdWrong:
    case cl::wrNoSession:
    case cl::wrAdminIdWrong:
    case cl::wrSessionUsedUp:
        FSessionActive = false;
        break;
    default:
        break;
    }
    return FSessionActive;
}

bool TCRMasterWeb::GetListOfSlaves(TSlavesList& ASlavesList) {
    ASlavesList.Clear();
    if (Request("get trainee list", cl::rsGetTrainees,
                {{cl::kySessionId, FSessionId}, {cl::kyAdminId, FAdminKey}})) {
        cl::ReadSlaves(FAnswer, ASlavesList);
        for (const TSlave& S : ASlavesList)
            if (S.FQueryTime >= 5'000'000) Log(S.ToString(), 2);
    }
    // Only a wrong session id or a missing session ends the session here.
    if (FLastResult == cl::wrSessionIdWrong || FLastResult == cl::wrNoSession) FSessionActive = false;
    return FSessionActive;
}

bool TCRMasterWeb::GetSessionOverview(TSessionsList& ASessionList) {
    ASessionList.Clear();
    // Also asked outside a session (the trainer choosing one): then nothing was read yet.
    if (!Connected()) ReadSettings(ClassroomSettings());
    const bool Ok = Request("get sessions", cl::rsGetSessions, {{cl::kyAdminId, FAdminKey}});
    if (Ok) cl::ReadSessions(FAnswer, ASessionList);
    // FAnswer is cleared after reading the sessions.
    FAnswer = nullptr;
    return Ok;
}

void TCRMasterWeb::CloseSession() {
    Log("Close session");
    Request("stop session", cl::rsStopSession,
            {{cl::kySessionId, FSessionId}, {cl::kyAdminId, FAdminKey}, {cl::kyAccessId, FAccessId}});
    // The session counts as closed whatever the stop request answered.
    FSessionActive = false;
}

void TCRMasterWeb::DeleteCommandTable() {
    Request("clear commands", cl::rsDeleteCommands,
            {{cl::kySessionId, FSessionId}, {cl::kyAdminId, FAdminKey}});
}
