// The dispatcher and the command and trainee resources.
#include "Resources.h"

#include "Log.h"
#include "ResourceCommon.h"

#include <algorithm>
#include <map>

namespace kx::classroomd {

namespace cl = kx::classroom;

namespace {
// UsPerSecond converts the microsecond clock values used by the time limits below.
constexpr long long UsPerSecond = 1000000;
// A trainee silent this long reports its silence as query time; silent longer, it is not listed.
constexpr long long SilentUs = 30 * UsPerSecond;
// Trainees whose alive_us is at or before now minus this are filtered out by the SQL in
// GetTrainees. For example, one silent for 45 s is still listed, with 45000000 as its query time,
// while one silent for 130 s is not listed at all.
constexpr long long GoneUs = 120 * UsPerSecond;
// One answer carries at most this many rows and about this much text; the next poll goes on.
constexpr int MaxRowsPerAnswer = 1000;
// Both limits are checked before each fetch, so the row that crosses the text limit is still sent.
// An answer can therefore exceed the limit by one row's parameter text.
constexpr std::size_t MaxTextPerAnswer = 1024 * 1024;
// Upper bound in bytes for the session id and the batch id. An empty id is refused separately by
// each caller.
constexpr std::size_t MaxIdLength = 64;

// One command row. A request fills only the parameter that its Type selects, and the other
// parameters keep their zero or empty defaults, which SetCommands stores as they are. GetCommands
// reuses the struct as the fetch target for every row.
struct TCommandItem {
    int Command = 0;
    int Type = 0;
    int IntParam = 0;
    double FloatParam = 0;
    int BoolParam = 0;
    std::string ArrayParam;
    std::string MacroParam;
};

// Checks one element of a transfer; fills AItem or answers the result code.
int ParseCommandItem(const TJson& AElement, TCommandItem& AItem, int& AStatus) {
    // AStatus is changed only for an over-long macro text, which turns the HTTP status to 400.
    // Every other refusal leaves the status unchanged and is told by the result code alone.
    if (!AElement.is_object()) return cl::wrCommandWrong;
    const auto Command = IntField(AElement, cl::clCommand);
    if (!Command || *Command < cl::MinCommandIndex || *Command > cl::MaxCommandIndex)
        return cl::wrCommandWrong;
    const auto Type = IntField(AElement, cl::clCommandType);
    if (!Type || *Type < cl::MinCommandType || *Type > cl::MaxCommandType) return cl::wrCommandTypeWrong;
    AItem.Command = static_cast<int>(*Command);
    AItem.Type = static_cast<int>(*Type);
    // A type inside the protocol range that is not 2 to 6 takes the default branch and is accepted
    // with every parameter left at its zero or empty default.
    switch (AItem.Type) {
    case 2: {
        const auto V = IntField(AElement, cl::clIntParam);
        // IntField yields a long long, so values outside 32 bits are refused here instead of being
        // cut down by the cast below.
        if (!V || *V < INT32_MIN || *V > INT32_MAX) return cl::wrParametersWrong;
        AItem.IntParam = static_cast<int>(*V);
        break;
    }
    case 3: {
        const auto V = FloatField(AElement, cl::clFloatParam);
        if (!V) return cl::wrParametersWrong;
        AItem.FloatParam = *V;
        break;
    }
    case 4: {
        const auto V = IntField(AElement, cl::clBoolParam);
        if (!V) return cl::wrParametersWrong;
        // Any non-zero integer is stored as 1: 7 gives 1, and 0 gives 0.
        AItem.BoolParam = *V != 0;
        break;
    }
    case 5: {
        const auto It = AElement.find(cl::clArrayParam);
        if (It == AElement.end() || !It->is_string() ||
            Utf8Length(It->get_ref<const std::string&>()) > cl::MaxArrayText)
            return cl::wrParametersWrong;
        AItem.ArrayParam = It->get<std::string>();
        break;
    }
    case 6: {
        const auto It = AElement.find(cl::clMacroParam);
        if (It == AElement.end() || !It->is_string()) return cl::wrParametersWrong;
        if (It->get_ref<const std::string&>().size() > cl::MaxMacroText) {
            // Only this refusal turns the HTTP status to 400.
            AStatus = 400;
            return cl::wrParametersWrong;
        }
        AItem.MacroParam = It->get<std::string>();
        break;
    }
    default:
        break;
    }
    return cl::wrOk;
}

int TraineeIdOf(TRequest& R, long long& AId) {
    const auto Id = IntField(R.In, cl::kyTraineeId);
    // A missing, non-integer, zero or negative id is refused with the same code before any
    // database access.
    if (!Id || *Id <= 0) return cl::wrTraineeIdWrong;
    AId = *Id;
    return cl::wrOk;
}
} // namespace

// Answers the highest id still stored for one command number in this session, or 0 when none is
// left. The session row is read without a lock, only to check that the session exists.
int GetCommandId(TRequest& R) {
    const auto Command = IntField(R.In, cl::kyCommand);
    if (!Command || *Command < cl::MinCommandIndex || *Command > cl::MaxCommandIndex)
        return cl::wrCommandWrong;
    if (!LoadSession(R, false)) return cl::wrNoSession;
    long long Id = 0;
    const int C = static_cast<int>(*Command);
    R.Sql << "SELECT COALESCE(MAX(id), 0) FROM commands WHERE session_id = :s AND command = :c",
        soci::use(R.SessionId), soci::use(C), soci::into(Id);
    R.Out[cl::kyCommandsId] = Id;
    return cl::wrOk;
}

int GetCommands(TRequest& R) {
    const auto Last = IntField(R.In, cl::kyCommandsId);
    // Any integer is accepted. A value of 0 or below fetches from the session's first stored row.
    if (!Last) return cl::wrCommandsIdWrong;
    const auto S = LoadSession(R, false);
    if (!S) return cl::wrNoSession;
    // A session that ended since a trainee's last fetch still hands over what its trainer
    // stored before the end (a busy trainee may not have looked for a while); only then does
    // the trainee hear that the session is over.
    const bool Over = !S->Active || UsedUp(*S, R.Clock);
    // The list is created up front so that a wrNoCommands answer still carries an empty array. It
    // is erased again only when the session is over.
    auto& Rows = R.Out[cl::kyCommands] = TOrderedJson::array();
    long long Id = 0;
    TCommandItem I;
    const long long After = *Last;
    soci::statement St =
        (R.Sql.prepare << "SELECT id, command, commandtype, intparam, floatparam, boolparam, "
                          "arrayparam, macroparam FROM commands WHERE session_id = :s AND id > :last "
                          "ORDER BY id",
         soci::use(R.SessionId), soci::use(After), soci::into(Id), soci::into(I.Command), soci::into(I.Type),
         soci::into(I.IntParam), soci::into(I.FloatParam), soci::into(I.BoolParam), soci::into(I.ArrayParam),
         soci::into(I.MacroParam));
    St.execute();
    std::size_t Text = 0;
    int Count = 0;
    // The fetch is the last condition, so a row is never pulled from the statement and then
    // dropped when a limit has already been reached.
    while (Count < MaxRowsPerAnswer && Text < MaxTextPerAnswer && St.fetch()) {
        TOrderedJson Row;
        Row[cl::clCommandsId] = Id;
        Row[cl::clCommand] = I.Command;
        Row[cl::clCommandType] = I.Type;
        Row[cl::clIntParam] = I.IntParam;
        Row[cl::clFloatParam] = I.FloatParam;
        Row[cl::clBoolParam] = I.BoolParam;
        Row[cl::clArrayParam] = I.ArrayParam;
        Row[cl::clMacroParam] = I.MacroParam;
        // Only the two text parameters count towards the text limit; ids and numbers are not
        // counted.
        Text += I.MacroParam.size() + I.ArrayParam.size();
        Rows.push_back(std::move(Row));
        ++Count;
    }
    // Stored rows take precedence over the session state: if any rows were fetched, the answer is
    // wrOk even when the session is over.
    if (Count) return cl::wrOk;
    if (!Over) return cl::wrNoCommands;
    R.Out.erase(cl::kyCommands);
    return cl::wrSessionNotActive;
}

int DeleteCommands(TRequest& R) {
    // The session row is locked, so this delete waits for a SetCommands on the same session that
    // is in progress, and the reverse. Only the admin key is checked: an inactive or used-up
    // session can still be cleared.
    TTransaction Tx(R.Sql, R.Db.Backend(), true);
    const auto S = LoadSession(R, true);
    if (!S) return cl::wrNoSession;
    if (!AdminMatches(R, S->AdminId)) return cl::wrAdminIdWrong;
    // The session keeps its last id: ids go on rising, so no trainee misses a later command.
    R.Sql << "DELETE FROM commands WHERE session_id = :s", soci::use(R.SessionId);
    Tx.Commit();
    return cl::wrOk;
}

int SetCommands(TRequest& R) {
    const auto It = R.In.find(cl::kyCommands);
    if (It == R.In.end() || !It->is_array()) return cl::wrParametersWrong;
    // A transfer with too many elements is refused with HTTP status 400.
    if (It->size() > cl::MaxCommandsPerTransfer) {
        R.Status = 400;
        return cl::wrParametersWrong;
    }
    std::optional<std::string> Batch;
    // A batch id that is present must be non-empty text of at most MaxIdLength bytes, and a JSON
    // number is taken as its decimal text. When the batch id is absent, the rows are stored with a
    // NULL batch_id.
    if (R.In.contains(cl::kyBatchId)) {
        Batch = TextField(R.In, cl::kyBatchId);
        if (!Batch || Batch->empty() || Batch->size() > MaxIdLength) return cl::wrParametersWrong;
    }
    // Every element is checked before the transaction opens. One bad element rejects the whole
    // transfer with the code of the first failing element, and nothing is stored.
    std::vector<TCommandItem> Items(It->size());
    for (std::size_t I = 0; I < Items.size(); ++I)
        if (const int Rc = ParseCommandItem((*It)[I], Items[I], R.Status); Rc != cl::wrOk) return Rc;

    // The session row stays locked until the commit: ids are taken in commit order, so a trainee
    // reading "id > last" never passes over a row that commits later.
    TTransaction Tx(R.Sql, R.Db.Backend(), true);
    const auto S = LoadSession(R, true);
    if (!S) return cl::wrNoSession;
    if (!AdminMatches(R, S->AdminId)) return cl::wrAdminIdWrong;
    if (!S->Active) return cl::wrSessionNotActive;
    if (UsedUp(*S, R.Clock)) return cl::wrSessionUsedUp;
    // An empty array still goes through every session check, so it reports the session's state
    // without writing anything.
    if (Items.empty()) return cl::wrOk;
    if (Batch) {
        int Seen = 0;
        // The presence check runs under the session row lock, so two copies of the same transfer
        // arriving together cannot both insert their rows.
        R.Sql << "SELECT COUNT(*) FROM commands WHERE session_id = :s AND batch_id = :b",
            soci::use(R.SessionId), soci::use(*Batch), soci::into(Seen);
        if (Seen > 0) return cl::wrOk; // a repeated transfer: stored already
    }
    // Ids continue from last_command_id. For example, with a last id of 40 and three items, the
    // rows get 41, 42 and 43, and last_command_id becomes 43.
    long long Id = S->LastCommandId;
    TCommandItem Row;
    // soci::use binds Id and Row by reference, so the loop below only assigns them and executes
    // again.
    soci::indicator BatchInd = Batch ? soci::i_ok : soci::i_null;
    std::string BatchText = Batch.value_or("");
    soci::statement Insert =
        (R.Sql.prepare
             << "INSERT INTO commands (session_id, id, command, commandtype, intparam, floatparam, "
                "boolparam, arrayparam, macroparam, batch_id) VALUES (:s, :id, :c, :t, :i, :f, :b, :a, :m, "
                ":batch)",
         soci::use(R.SessionId), soci::use(Id), soci::use(Row.Command), soci::use(Row.Type),
         soci::use(Row.IntParam), soci::use(Row.FloatParam), soci::use(Row.BoolParam),
         soci::use(Row.ArrayParam), soci::use(Row.MacroParam), soci::use(BatchText, BatchInd));
    for (const auto& Item : Items) {
        ++Id;
        Row = Item;
        Insert.execute(true);
    }
    // This runs after the loop, so the stored last id equals the highest id just inserted, which
    // is what the next transfer continues from.
    R.Sql << "UPDATE class_sessions SET last_command_id = :id WHERE id = :s", soci::use(Id),
        soci::use(R.SessionId);
    Tx.Commit();
    return cl::wrOk;
}

int Logon(TRequest& R) {
    const auto It = R.In.find(cl::kyName);
    if (It == R.In.end() || !It->is_string()) return cl::wrNameWrong;
    const std::string& Name = It->get_ref<const std::string&>();
    // A name that is too long is refused with wrParametersWrong and HTTP status 400, not with
    // wrNameWrong.
    if (Utf8Length(Name) > cl::MaxNameLength) {
        R.Status = 400;
        return cl::wrParametersWrong;
    }
    // Refused here: an empty name, a name of spaces only (both give npos), and any byte below 0x20
    // or equal to 0x7f. Bytes above 0x7f, as in UTF-8 text, pass.
    if (Name.find_first_not_of(' ') == std::string::npos || std::any_of(Name.begin(), Name.end(), [](char C) {
            return static_cast<unsigned char>(C) < 0x20 || C == 0x7f;
        }))
        return cl::wrNameWrong;

    TTransaction Tx(R.Sql, R.Db.Backend(), true);
    // The session row lock serialises logons to one session, so two logons with the same name
    // cannot both miss the look-up and both insert.
    if (!LoadSession(R, true)) return cl::wrNoSession;
    long long Id = 0;
    R.Sql << "SELECT id FROM trainees WHERE session_id = :s AND name = :n", soci::use(R.SessionId),
        soci::use(Name), soci::into(Id);
    // An existing name is taken over: its ip and alive time are refreshed and its id is answered
    // with wrTraineeExists. The dispatcher does not log that result as a failure.
    if (R.Sql.got_data()) {
        R.Sql << "UPDATE trainees SET ip = :ip, alive_us = :now WHERE id = :id", soci::use(R.Peer),
            soci::use(R.Clock.NowUs), soci::use(Id);
        Tx.Commit();
        R.Out[cl::kyTraineeId] = Id;
        return cl::wrTraineeExists;
    }
    // A new trainee starts with a query time of 0 until its first UpdateTrainee.
    R.Sql << "INSERT INTO trainees (session_id, name, ip, alive_us, querytime) VALUES (:s, :n, :ip, :now, 0) "
             "RETURNING id",
        soci::use(R.SessionId), soci::use(Name), soci::use(R.Peer), soci::use(R.Clock.NowUs), soci::into(Id);
    Tx.Commit();
    R.Out[cl::kyTraineeId] = Id;
    R.Note = "trainee " + std::to_string(Id) + " logged on";
    return cl::wrOk;
}

int UpdateTrainee(TRequest& R) {
    long long Id = 0;
    if (const int Rc = TraineeIdOf(R, Id); Rc != cl::wrOk) return Rc;
    const auto Query = IntField(R.In, cl::kyQueryTime);
    if (!Query || *Query < 0) return cl::wrParametersWrong;
    if (!LoadSession(R, false)) return cl::wrNoSession;
    const long long QueryTime = *Query;
    // The session_id condition keeps an id from another session from touching that session's row.
    // Zero affected rows is therefore answered as a wrong trainee id.
    soci::statement St =
        (R.Sql.prepare << "UPDATE trainees SET alive_us = :now, querytime = :q WHERE id = :id "
                          "AND session_id = :s",
         soci::use(R.Clock.NowUs), soci::use(QueryTime), soci::use(Id), soci::use(R.SessionId));
    St.execute(true);
    return St.get_affected_rows() > 0 ? cl::wrOk : cl::wrTraineeIdWrong;
}

int Logoff(TRequest& R) {
    long long Id = 0;
    if (const int Rc = TraineeIdOf(R, Id); Rc != cl::wrOk) return Rc;
    if (!LoadSession(R, false)) return cl::wrNoSession;
    // The row is deleted only when it belongs to this session. Zero affected rows is answered as a
    // wrong trainee id.
    soci::statement St = (R.Sql.prepare << "DELETE FROM trainees WHERE id = :id AND session_id = :s",
                          soci::use(Id), soci::use(R.SessionId));
    St.execute(true);
    if (St.get_affected_rows() == 0) return cl::wrTraineeIdWrong;
    R.Note = "trainee " + std::to_string(Id) + " logged off";
    return cl::wrOk;
}

int GetTrainees(TRequest& R) {
    const auto S = LoadSession(R, false);
    if (!S) return cl::wrNoSession;
    if (!AdminMatches(R, S->AdminId)) return cl::wrAdminIdWrong;
    auto& Rows = R.Out[cl::kyTrainees] = TOrderedJson::array();
    long long Id = 0, Alive = 0, Query = 0;
    std::string Name, Ip;
    // Only trainees heard after this moment are selected, which is how the GoneUs cut-off is
    // applied.
    const long long Since = R.Clock.NowUs - GoneUs;
    soci::statement St =
        (R.Sql.prepare << "SELECT id, name, ip, alive_us, querytime FROM trainees WHERE session_id "
                          "= :s AND alive_us > :since ORDER BY name",
         soci::use(R.SessionId), soci::use(Since), soci::into(Id), soci::into(Name), soci::into(Ip),
         soci::into(Alive), soci::into(Query));
    St.execute();
    while (St.fetch()) {
        const long long Silence = R.Clock.NowUs - Alive;
        TOrderedJson Row;
        Row[cl::clTraineeId] = Id;
        Row[cl::clTraineeName] = Name;
        Row[cl::clTraineeIp] = Ip;
        Row[cl::clTraineeAlive] = FormatTime(Alive);
        // A silent trainee reports its silence in microseconds, measured from the request's clock.
        // Otherwise the query time it last reported is sent unchanged.
        Row[cl::clTraineeQueryTime] = Silence > SilentUs ? Silence : Query;
        Rows.push_back(std::move(Row));
    }
    // With no trainee listed, the answer still carries an empty array beside wrNoTrainees.
    return Rows.empty() ? cl::wrNoTrainees : cl::wrOk;
}

// True for exactly four results. Other refusals, such as a wrong session id, trainee name or
// parameter, do not count.
bool TClassroomService::IsFailedLookup(int AResult) {
    return AResult == cl::wrNoSession || AResult == cl::wrAdminIdWrong || AResult == cl::wrTraineeIdWrong ||
           AResult == cl::wrNoAccess;
}

TAnswer TClassroomService::Handle(std::string_view AResource, std::string_view ABody,
                                  const std::string& APeer) {
    using THandler = int (*)(TRequest&);
    // Built once on the first call. Lookup is by exact resource text.
    static const std::map<std::string_view, THandler> Handlers = {
        {cl::rsGetState, GetState},           {cl::rsStartSession, StartSession},
        {cl::rsUpdateSession, UpdateSession}, {cl::rsStopSession, StopSession},
        {cl::rsGetSessions, GetSessions},     {cl::rsGetCommandId, GetCommandId},
        {cl::rsGetCommands, GetCommands},     {cl::rsDeleteCommands, DeleteCommands},
        {cl::rsSetCommands, SetCommands},     {cl::rsLogon, Logon},
        {cl::rsUpdateTrainee, UpdateTrainee}, {cl::rsLogoff, Logoff},
        {cl::rsGetTrainees, GetTrainees}};
    TAnswer A;
    TOrderedJson Out;
    // ordered_json keeps insertion order, so setting the key now keeps "result" first even though
    // Finish overwrites its value last.
    Out[cl::kyResult] = 0; // first key of every answer
    const auto Finish = [&](int AResult) {
        A.Result = AResult;
        Out[cl::kyResult] = AResult;
        // With error_handler_t::replace, invalid UTF-8 in stored text is replaced during
        // serialisation instead of throwing.
        A.Body = Out.dump(-1, ' ', false, TOrderedJson::error_handler_t::replace);
        return A;
    };
    const auto Found = Handlers.find(AResource);
    if (Found == Handlers.end()) {
        A.Status = 404;
        return Finish(cl::wrNotOk);
    }
    // The size is checked before parsing, so an oversized body is never parsed.
    if (ABody.size() > cl::MaxRequestBody) {
        A.Status = 413;
        return Finish(cl::wrParametersWrong);
    }
    // Parsing without exceptions yields a discarded value on bad JSON. A body that does not parse,
    // or is not an object, is answered as a wrong session id with status 200.
    const TJson In = TJson::parse(ABody, nullptr, false);
    if (In.is_discarded() || !In.is_object()) return Finish(cl::wrSessionIdWrong);
    std::string SessionId;
    // GetSessions finds its admin by key alone, so it is the only handler that runs without a
    // session id.
    if (Found->second != GetSessions) {
        const auto Id = TextField(In, cl::kySessionId);
        if (!Id || Id->empty() || Id->size() > MaxIdLength) return Finish(cl::wrSessionIdWrong);
        SessionId = *Id;
    }
    int Result = cl::wrStatementError;
    try {
        soci::session Sql(FDb.Pool());
        try {
            // The clock is read once per request, so every rule checked inside a handler sees the
            // same moment.
            TRequest R{In, Out, Sql, FDb, FDb.ReadClock(Sql), APeer, SessionId, 200, {}};
            Result = Found->second(R);
            A.Status = R.Status;
            // A note is logged only on wrOk, so a handler may set one and still fail.
            if (!R.Note.empty() && Result == cl::wrOk)
                LogLine(std::string(AResource) + " " + SessionPrefix(SessionId) + " from " + APeer + ": " +
                        R.Note);
        } catch (const std::exception&) {
            // The connection is repaired while it is still held, before leaving the outer try
            // block destroys Sql and returns it to the pool.
            FDb.Repair(Sql);
            throw;
        }
    } catch (const std::exception& E) {
        // SOCI's full text carries the bound values (names, macro text): only its own message.
        const auto* Db = dynamic_cast<const soci::soci_error*>(&E);
        LogLine(std::string(AResource) + " " + SessionPrefix(SessionId) +
                ": database error: " + (Db ? Db->get_error_message() : std::string(E.what())));
        // An answer half filled before the failure is not sent.
        Out = TOrderedJson::object();
        Out[cl::kyResult] = 0;
        Result = cl::wrStatementError;
        A.Status = 200;
    }
    // Routine outcomes are not logged. wrStatementError is left out here because the catch above
    // has logged it already.
    if (Result != cl::wrOk && Result != cl::wrNoCommands && Result != cl::wrNoTrainees &&
        Result != cl::wrTraineeExists && Result != cl::wrStatementError)
        LogLine(std::string(AResource) + " " + SessionPrefix(SessionId) + " from " + APeer + ": result " +
                std::to_string(Result) + " " + std::string(cl::WebResultText(Result)));
    return Finish(Result);
}

} // namespace kx::classroomd
