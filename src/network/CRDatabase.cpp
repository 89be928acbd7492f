/*
 * Classroom workers over a Firebird database through SOCI. The trainee registers in clients, polls
 * the session flag and reads commands past its read position. The trainer flips the session flag,
 * writes its queued commands and lists live trainees. Every query goes through Run, which wraps
 * the statements in one transaction and times them. When the link is lost, Run waits, reopens with
 * doubling delays and retries once.
 */
#include "CRDatabase.h"

#include "CommandItems.h"

#include <soci/firebird/soci-firebird.h>
#include <soci/soci.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <unistd.h>

namespace {
// Status codes of a link that is gone (network errors, server shut down).
constexpr long KLostLinkCodes[] = {335544324L, 335544528L, 335544648L, 335544721L, 335544722L,
                                   335544726L, 335544727L, 335544741L, 335544856L};

// Only the first line is the password. Trailing carriage returns and spaces are stripped, so a
// file with CRLF endings works, and a missing or empty file throws.
std::string ReadFirstLine(const std::string& AFile) {
    std::ifstream F(AFile);
    std::string S;
    if (!F || !std::getline(F, S)) throw EKordavexError("Cannot read the trainer's database password from " + AFile);
    while (!S.empty() && (S.back() == '\r' || S.back() == ' ')) S.pop_back();
    return S;
}

std::string Quoted(const std::string& A) {
    // SOCI's connect text takes a quoted value with spaces; quotes themselves cannot appear.
    if (A.find_first_of(" \t") == std::string::npos) return A;
    return "\"" + A + "\"";
}

std::string HostName() {
    // The zeroed buffer and the size minus one keep the name terminated even when gethostname
    // truncates it.
    char B[256] = {};
    if (::gethostname(B, sizeof B - 1) != 0) return "unknown";
    return B;
}
} // namespace

bool IsLostLinkError(const std::exception& E) {
    // Only SOCI's Firebird errors carry a status vector; any other exception is not a lost link.
    const auto* F = dynamic_cast<const soci::firebird_soci_error*>(&E);
    if (!F) return false;
    for (ISC_STATUS S : F->status_)
        for (long C : KLostLinkCodes)
            if (S == C) return true;
    return false;
}

TCRDatabase::TCRDatabase() = default;

TCRDatabase::~TCRDatabase() {
    try {
        Disconnect();
    } catch (...) {
    }
}

bool TCRDatabase::Open() {
    // Any earlier session is closed first. A failed open throws to the caller, so true is the only
    // value returned.
    CloseConnection();
    FConnection = std::make_unique<soci::session>();
    FConnection->open(soci::firebird, FConnectString);
    return true;
}

bool TCRDatabase::Connect() {
    Log("Connect to DB");
    try {
        // The connect text is rebuilt on every connect, so changed settings, and for the trainer
        // the password file, are read again.
        FConnectString = ConnectString(ClassroomSettings());
        Open();
        FLinkLost = false;
        return true;
    } catch (const std::exception& E) {
        // Without a session every later Run fails with not connected until Connect succeeds.
        FConnection.reset();
        AddError(E.what());
        TKordavexFactory::ErrorLog()->Write(*this, E);
        return false;
    }
}

bool TCRDatabase::Connected() { return FConnection && FConnection->is_connected(); }

void TCRDatabase::Disconnect() {
    if (!FConnection) return;
    Log("Disconnect from DB");
    CloseConnection();
}

void TCRDatabase::CloseConnection() {
    if (!FConnection) return;
    RollbackQuietly();
    // Closing a session whose attachment is gone (the client library shuts every attachment
    // down when the process gets SIGTERM or SIGINT) raises inside the library's destructor,
    // which ends the program: such a session is let go unclosed.
    bool Alive = false;
    try {
        int One = 0;
        *FConnection << "select 1 from rdb$database", soci::into(One);
        Alive = true;
    } catch (...) {
    }
    if (!Alive) {
        Log("The link to the classroom database is gone: its session is dropped unclosed");
        (void)FConnection.release();
        return;
    }
    try {
        FConnection->close();
    } catch (...) {
    }
    FConnection.reset();
}

void TCRDatabase::RollbackQuietly() {
    if (!FConnection) return;
    try {
        FConnection->rollback();
    } catch (...) {
    }
}

void TCRDatabase::StartWorkerModule() {
    {
        std::lock_guard Lock(FWaitLock);
        FTerminated = false;
    }
    // Three reconnect attempts; Run refills this count after each successful request.
    FReconnectCount = 3;
    Run("DB version", [&](soci::session& Sql) {
        int Count = 0;
        Sql << "select count(*) from rdb$relations where rdb$relation_name = 'DBVERSION'", soci::into(Count);
        // Set inside the statements so that a rerun starts again from 1. A database without
        // DBVERSION counts as version 1, which selects the older query forms.
        FVersion = 1;
        if (Count > 0) Sql << "select version from dbversion", soci::into(FVersion);
    });
    Log("DB version: " + std::to_string(FVersion));
}

void TCRDatabase::StopWorkerModule() {
    {
        std::lock_guard Lock(FWaitLock);
        FTerminated = true;
    }
    // Wakes a waiting Recover at once, so the thread can stop without sitting out the delay.
    FWake.notify_all();
}

bool TCRDatabase::Recover() {
    Log("Connection lost");
    // Delays double per attempt: with a first delay D, the three attempts wait D, 2D and 4D before
    // each open.
    int Delay = FFirstReconnectDelayMs;
    while (true) {
        {
            std::lock_guard Lock(FWaitLock);
            if (FTerminated) {
                Log("Close the connection because connection should be closed.");
                return false;
            }
        }
        if (FReconnectCount <= 0) {
            Log("Close the connection because attempts to reconnect were not successful.");
            return false;
        }
        Log("Try to recover connection");
        // The count is shared across calls and refilled only by a successful Run, so attempts used
        // in one loss are not given back for the next.
        --FReconnectCount;
        {
            std::unique_lock Lock(FWaitLock);
            // The wait ends early when StopWorkerModule sets FTerminated, and the loop top then
            // returns false.
            FWake.wait_for(Lock, std::chrono::milliseconds(Delay), [&] { return FTerminated; });
        }
        Delay *= 2;
        if (FTerminated) continue;
        try {
            Open();
            Log("Connection restored");
            return true;
        } catch (const std::exception& E) {
            // A failed reopen is listed, and the loop tries again while attempts remain.
            AddError(E.what());
        }
    }
}

bool TCRDatabase::Run(const std::string& AWhat, const std::function<void(soci::session&)>& AStatements) {
    // Attempt lets a lost link be recovered and the statements rerun once; a second failure is
    // reported.
    for (int Attempt = 0;; ++Attempt) {
        if (!FConnection) {
            AddError(AWhat + ": not connected");
            return false;
        }
        if (FLinkLost) {
            // The recovery gave up earlier: every later round tries once more.
            try {
                // If this open fails, the flag stays set and the next Run tries again.
                Open();
                FLinkLost = false;
                Log("Connection restored");
            } catch (const std::exception& E) {
                AddError(AWhat + ": " + E.what());
                return false;
            }
        }
        try {
            BeginRequest();
            // All statements of one call share this transaction, which is rolled back on any
            // exception before commit.
            soci::transaction Tr(*FConnection);
            AStatements(*FConnection);
            Tr.commit();
            EndRequest();
            // A statement that went through gives the connection its attempts back.
            FReconnectCount = 3;
            return true;
        } catch (const std::exception& E) {
            RollbackQuietly();
            if (IsLostLinkError(E)) {
                FLinkLost = true;
                // On a retry the statements run again from the start, so they must rebuild
                // whatever they collect.
                if (Attempt == 0 && Recover()) {
                    FLinkLost = false;
                    continue;
                }
            }
            // A non-link error, a second failure and a recovery that gave up all end here, listed
            // and logged.
            AddError(AWhat + ": " + E.what());
            TKordavexFactory::ErrorLog()->Write(*this, E);
            return false;
        }
    }
}

// ---- trainee ----

std::string TCRSlaveDatabase::ConnectString(const TClassroomSettings& S) const {
    return "service=" + S.ServerIP + "/" + std::to_string(S.FirebirdPort) + ":classroom user=" +
           Quoted(S.DatabaseUser) + " password=" + Quoted(S.DatabasePassword) +
           " role=classroomrole charset=UTF8";
}

bool TCRSlaveDatabase::RegisterSelf() {
    Log("Register self");
    const TClassroomSettings S = ClassroomSettings();
    // The PC name comes from FPCName, then from the settings, then from the host name.
    const std::string PCName = !FPCName.empty() ? FPCName : !S.PCName.empty() ? S.PCName : HostName();
    const std::string Name = S.SlaveName;
    int Id = 0;
    const bool Ok = Run("Register self", [&](soci::session& Sql) {
        // A new id is drawn on every registration. Matching on pcname makes a re-registration from
        // the same PC replace that PC's row instead of adding one.
        Sql << "select gen_id(newid, 1) from RDB$DATABASE", soci::into(Id);
        Sql << "update or insert into clients (id, pcname, name, alive) values (:id, :pcname, :name, "
               "current_timestamp) matching (pcname)",
            soci::use(Id, "id"), soci::use(PCName, "pcname"), soci::use(Name, "name");
    });
    // FUserId is set only on success; StayAlive and UnregisterSelf use it.
    if (Ok) FUserId = std::to_string(Id);
    return Ok;
}

void TCRSlaveDatabase::GetIdOfNewestReset() {
    Run("Newest reset", [&](soci::session& Sql) {
        int MaxId = 0;
        const int Reset = KResetCommandIdx;
        Sql << "select coalesce(max(id), 0) maxid from commands where command = :reset", soci::into(MaxId),
            soci::use(Reset, "reset");
        // One below the newest reset's id, so the next fetch (id > FCommandsId) starts at that
        // row: a newest reset at 40 gives 39. With no reset, coalesce gives 0 and the position
        // becomes -1, so every row is read.
        FCommandsId = int64_t(MaxId) - 1;
    });
}

bool TCRSlaveDatabase::GetNextCommands() {
    std::vector<TCommandRow> Rows;
    bool Active = false;
    bool Opened = false;
    const bool Ok = Run("Unable to open query", [&](soci::session& Sql) {
        // Cleared because Run may rerun these statements after a lost link.
        Rows.clear();
        short ActiveValue = 0;
        soci::indicator Ind = soci::i_ok;
        Sql << "select active from session where id = 1", soci::into(ActiveValue, Ind);
        // A missing row or a null flag counts as an inactive session.
        Active = Sql.got_data() && Ind == soci::i_ok && ActiveValue != 0;
        // Only when the session turns active does the read position jump to the newest reset, as
        // in GetIdOfNewestReset.
        if (Active && !FSessionActive) {
            int MaxId = 0;
            const int Reset = KResetCommandIdx;
            Sql << "select coalesce(max(id), 0) maxid from commands where command = :reset", soci::into(MaxId),
                soci::use(Reset, "reset");
            FCommandsId = int64_t(MaxId) - 1;
        }
        // A session that closed since the last fetch still hands over what it published.
        if (!Active && !FSessionActive) return;
        // The position is bound as a 32-bit int, so it is clamped into that range.
        const int LastId = int(std::clamp<int64_t>(FCommandsId, INT32_MIN, INT32_MAX));
        int Id = 0, Command = 0, Type = 0, IntParam = 0, BoolParam = 0;
        double FloatParam = 0;
        std::string ArrayParam;
        soci::long_string MacroParam;
        soci::indicator IId, ICmd, IType, IInt, IFloat, IBool, IArray, IMacro;
        soci::statement St =
            (Sql.prepare << "select id, command, commandtype, intparam, floatparam, boolparam, arrayparam, "
                            "macroparam from commands where id > :lastid order by id",
             soci::into(Id, IId), soci::into(Command, ICmd), soci::into(Type, IType), soci::into(IntParam, IInt),
             soci::into(FloatParam, IFloat), soci::into(BoolParam, IBool), soci::into(ArrayParam, IArray),
             soci::into(MacroParam, IMacro), soci::use(LastId, "lastid"));
        Opened = true;
        St.execute();
        while (St.fetch()) {
            TCommandRow R;
            // A null id leaves Id empty, and ProcessRows skips such a row. Other null columns
            // become 0 or empty.
            if (IId == soci::i_ok) R.Id = Id;
            R.Command = ICmd == soci::i_ok ? Command : 0;
            // Through uint32_t a negative type becomes a large value, for which ProcessRows makes
            // no item.
            R.CommandType = IType == soci::i_ok ? uint64_t(uint32_t(Type)) : 0;
            R.IntParam = IInt == soci::i_ok ? IntParam : 0;
            R.FloatParam = IFloat == soci::i_ok ? FloatParam : 0;
            R.BoolParam = IBool == soci::i_ok ? BoolParam : 0;
            if (IArray == soci::i_ok) R.ArrayParam = ArrayParam;
            if (IMacro == soci::i_ok) R.MacroParam = MacroParam.value;
            Rows.push_back(std::move(R));
        }
    });
    if (!Ok) {
        if (!Opened) Log("Unable to open query");
        return false;
    }
    // The flag changes only after a successful run, so a failed poll keeps the earlier state.
    FSessionActive = Active;
    // Rows are queued only after the transaction committed. Rows the full queue refused are
    // fetched again at the next poll, since FCommandsId stays before them.
    if (!Rows.empty()) ProcessRows(Rows);
    return FSessionActive;
}

bool TCRSlaveDatabase::StayAlive() {
    // The longest request since the previous stay-alive, in microseconds, is reported here and
    // reset below.
    const long long QueryTime = FRequestTime;
    Log("Max. QueryOpenTime: " + std::to_string(QueryTime), 2);
    const int Id = std::atoi(FUserId.c_str());
    const bool Ok = Run("Stay alive", [&](soci::session& Sql) {
        if (FVersion >= 2)
            Sql << "Update clients set alive = current_timestamp, querytime = :querytime where id = :id",
                soci::use(QueryTime, "querytime"), soci::use(Id, "id");
        else
            Sql << "Update clients set alive = current_timestamp where id = :id", soci::use(Id, "id");
    });
    FRequestTime = 0;
    return Ok;
}

void TCRSlaveDatabase::UnregisterSelf() {
    Log("Unregister");
    // There is nothing to delete when registration never succeeded. FUserId is cleared even when
    // the delete fails.
    if (FUserId.empty()) return;
    const int Id = std::atoi(FUserId.c_str());
    Run("Unregister", [&](soci::session& Sql) { Sql << "delete from clients where id = :id", soci::use(Id, "id"); });
    FUserId.clear();
}

// ---- trainer ----

std::string TCRMasterDatabase::ConnectString(const TClassroomSettings& S) const {
    // A password file that cannot be read throws out of Connect's try block and is listed there.
    return "service=" + S.TrainerHost + "/" + std::to_string(S.FirebirdPort) + ":classroom user=" +
           Quoted(S.TrainerUser) + " password=" + Quoted(ReadFirstLine(S.TrainerPasswordFile)) +
           " role=classroommasterrole charset=UTF8";
}

bool TCRMasterDatabase::OpenSession() {
    Log("Open session");
    return Run("Open session",
               [](soci::session& Sql) { Sql << "update session set active = 1 where id = 1"; });
}

void TCRMasterDatabase::CloseSession() {
    Log("Close session");
    Run("Close session", [](soci::session& Sql) { Sql << "update session set active = 0 where id = 1"; });
}

void TCRMasterDatabase::DeleteCommandTable() {
    Run("Delete commands", [](soci::session& Sql) { Sql << "Delete from commands"; });
}

bool TCRMasterDatabase::SetNextCommands() {
    // An empty or missing queue writes nothing and counts as success.
    if (!FCommandList || FCommandList->GetEmpty()) return true;
    const int Count = FCommandList->GetCount();
    const bool Ok = Run("Set next commands", [&](soci::session& Sql) {
        int Command = 0, Type = 0, IntParam = 0, BoolParam = 0;
        double FloatParam = 0;
        std::string ArrayParam;
        soci::long_string MacroParam;
        // One prepared insert is bound to the locals below and executed once per item with their
        // current values.
        soci::statement St =
            (Sql.prepare << "insert into commands (command, commandtype, intparam, floatparam, boolparam, "
                            "arrayparam, macroparam)  values (:command, :commandtype, :intparam, :floatparam, "
                            ":boolparam, :arrayparam, :macroparam)",
             soci::use(Command, "command"), soci::use(Type, "commandtype"), soci::use(IntParam, "intparam"),
             soci::use(FloatParam, "floatparam"), soci::use(BoolParam, "boolparam"),
             soci::use(ArrayParam, "arrayparam"), soci::use(MacroParam, "macroparam"));
        for (int I = 0; I < Count; ++I) {
            const TCommandListItemPtr Item = FCommandList->Get(I);
            // A null item writes no row but is still popped below, since Count includes it.
            if (!Item) continue;
            Command = Item->GetCommand();
            Type = int(Item->GetCommandType());
            // Each parameter is reset, so a value from the previous item never carries into this
            // one.
            IntParam = 0;
            FloatParam = 0;
            BoolParam = 0;
            ArrayParam.clear();
            MacroParam.value.clear();
            if (auto* P = dynamic_cast<TIntegerItem*>(Item.get())) IntParam = P->Value;
            // Rounded to two decimals: 1.234 gives round(123.4) = 123, stored as 1.23.
            if (auto* P = dynamic_cast<TFloatItem*>(Item.get())) FloatParam = std::round(P->Value * 100.0) / 100.0;
            if (auto* P = dynamic_cast<TBoolItem*>(Item.get())) BoolParam = P->Value ? 1 : 0;
            if (auto* P = dynamic_cast<TArrayItem*>(Item.get())) ArrayParam = P->Value.substr(0, 50);
            // Enciphered under FSessionId, which the trainee's ProcessRows uses to decipher.
            if (auto* P = dynamic_cast<TMacroItem*>(Item.get())) MacroParam.value = EncipherMacro(P->Macro);
            St.execute(true);
        }
    });
    // Only what the committed transaction holds leaves the queue; items queued meanwhile stay.
    if (Ok)
        for (int I = 0; I < Count; ++I)
            FCommandList->Pop();
    return Ok;
}

bool TCRMasterDatabase::GetListOfSlaves(TSlavesList& ASlavesList) {
    ASlavesList.Clear();
    const bool Ok = Run("List of trainees", [&](soci::session& Sql) {
        // Cleared again because Run may rerun the query after a lost link.
        ASlavesList.Clear();
        int Id = 0;
        std::string PCName, Name, IP;
        long long QueryTime = 0;
        soci::indicator IPc, IName, IIp, IQuery;
        if (FVersion >= 2) {
            soci::statement St =
                (Sql.prepare << "select id, pcname, name, ip, cast(case when current_timestamp - alive > 0.000347 "
                                "then (current_timestamp - alive) * 86400.0 * 1000000 else QueryTime end as "
                                "bigint) QueryTime  from clients where current_timestamp - alive < 0.00139 order "
                                "by name",
                 soci::into(Id), soci::into(PCName, IPc), soci::into(Name, IName), soci::into(IP, IIp),
                 soci::into(QueryTime, IQuery));
            St.execute();
            while (St.fetch())
                ASlavesList.Add({Id, IIp == soci::i_ok ? IP : "", IName == soci::i_ok ? Name : "",
                                 IPc == soci::i_ok ? PCName : "", IQuery == soci::i_ok ? int64_t(QueryTime) : 0});
        } else {
            soci::statement St =
                (Sql.prepare << "select id, pcname, name, ip from clients where current_timestamp - alive < "
                                "0.00069 order by name",
                 soci::into(Id), soci::into(PCName, IPc), soci::into(Name, IName), soci::into(IP, IIp));
            St.execute();
            while (St.fetch())
                ASlavesList.Add({Id, IIp == soci::i_ok ? IP : "", IName == soci::i_ok ? Name : "",
                                 IPc == soci::i_ok ? PCName : "", 0});
        }
    });
    if (Ok)
        for (const TSlave& S : ASlavesList.GetProblemSlaves(1000))
            Log(S.ToString(), 2);
    return Ok;
}

bool TCRMasterDatabase::GetSessionOverview(TSessionsList& ASessionList) {
    // The local classroom has one session, the database's flag.
    ASessionList.Clear();
    return true;
}

bool TCRMasterDatabase::UpdateSession(std::string& ARemainingTime) {
    // The local classroom reports no remaining time: the text comes back empty.
    ARemainingTime.clear();
    return true;
}
