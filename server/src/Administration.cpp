/*
 * Administration of the classroom database: adding admins and class sessions, listing sessions
 * with their state, and ending a session. Each writing function opens its own session from the
 * pool and a TTransaction, checks its input, and commits only once every check has passed.
 * ListSessions reuses LoadSession, UsedUp and RemainingTime from the request handling, so the list
 * shows the same active state and remaining time as the service's answers.
 */
#include "Administration.h"

#include "ClassroomProtocol.h"
#include "Crypto.h"
#include "RequestFields.h"
#include "ResourceCommon.h"

#include <algorithm>
#include <stdexcept>

namespace kx::classroomd {

namespace {
// An absent date passes; a present one must be accepted by EpochDays, otherwise the error names
// the option and the refused text.
void CheckDate(const std::optional<std::string>& ADate, const char* AWhat) {
    if (ADate && !EpochDays(*ADate))
        throw std::runtime_error(std::string(AWhat) + " must be a date YYYY-MM-DD, not " + *ADate);
}
} // namespace

std::string AddAdmin(TDatabase& ADb, const std::string& AName) {
    // Any byte below 0x20 is refused, so a name cannot carry a control character such as a newline
    // or tab.
    if (AName.empty() || Utf8Length(AName) > kx::classroom::MaxNameLength ||
        std::any_of(AName.begin(), AName.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20; }))
        throw std::runtime_error("an admin name has 1 to 50 characters");
    soci::session Sql(ADb.Pool());
    TTransaction Tx(Sql, ADb.Backend(), true);
    int Taken = 0;
    Sql << "SELECT COUNT(*) FROM admins WHERE name = :n", soci::use(AName), soci::into(Taken);
    if (Taken) throw std::runtime_error("there is an admin " + AName + " already");
    // Only the hash of the key is stored; the key itself is returned once, to the caller, and
    // cannot be read back from the table.
    const std::string Key = RandomHex(128);
    const std::string Hash = Sha256Hex(Key);
    const long long Now = ADb.ReadClock(Sql).NowUs;
    Sql << "INSERT INTO admins (name, key_hash, created_us) VALUES (:n, :h, :t)", soci::use(AName),
        soci::use(Hash), soci::use(Now);
    Tx.Commit();
    return Key;
}

std::string AddSession(TDatabase& ADb, const TNewSession& A) {
    CheckDate(A.ValidFrom, "--valid-from");
    CheckDate(A.ValidTo, "--valid-to");
    if (A.DurationMin && *A.DurationMin <= 0)
        throw std::runtime_error("--duration must be a number of minutes above 0");
    soci::session Sql(ADb.Pool());
    TTransaction Tx(Sql, ADb.Backend(), true);
    long long AdminId = 0;
    Sql << "SELECT id FROM admins WHERE name = :n", soci::use(A.Admin), soci::into(AdminId);
    // got_data is false when no admin row matched, which leaves AdminId at 0.
    if (!Sql.got_data()) throw std::runtime_error("there is no admin " + A.Admin);
    const std::string From = A.ValidFrom.value_or(ADb.ReadClock(Sql).Today);
    // The comparison is textual, which gives date order when both texts have the YYYY-MM-DD form.
    if (A.ValidTo && *A.ValidTo < From) throw std::runtime_error("--valid-to lies before --valid-from");
    const std::string Id = RandomBase32(100);
    std::string To = A.ValidTo.value_or("");
    int Duration = A.DurationMin.value_or(0);
    // With an i_null indicator, the column is written as NULL, and To or Duration are bound only
    // to fill the placeholder.
    soci::indicator IndTo = A.ValidTo ? soci::i_ok : soci::i_null;
    soci::indicator IndDuration = A.DurationMin ? soci::i_ok : soci::i_null;
    Sql << "INSERT INTO class_sessions (id, admin_id, valid_from, valid_to, duration_min) VALUES (:id, :a, "
           ":f, :t, :d)",
        soci::use(Id), soci::use(AdminId), soci::use(From), soci::use(To, IndTo),
        soci::use(Duration, IndDuration);
    Tx.Commit();
    return Id;
}

std::vector<TSessionInfo> ListSessions(TDatabase& ADb) {
    soci::session Sql(ADb.Pool());
    std::vector<TSessionInfo> Out;
    std::string Id, Admin;
    soci::statement St =
        (Sql.prepare << "SELECT s.id, a.name FROM class_sessions s JOIN admins a ON a.id = s.admin_id "
                        "ORDER BY a.name, s.id",
         soci::into(Id), soci::into(Admin));
    St.execute();
    // All rows are read first, and the look-ups below reuse Sql afterwards.
    while (St.fetch()) {
        TSessionInfo Info;
        Info.Id = Id;
        Info.Admin = Admin;
        Out.push_back(std::move(Info));
    }
    const TJson NoRequest = TJson::object();
    TOrderedJson NoAnswer;
    const std::string Local = "local";
    // LoadSession takes a TRequest, so one is built around Sql and a single clock reading; only
    // SessionId changes per session.
    TRequest R{NoRequest, NoAnswer, Sql, ADb, ADb.ReadClock(Sql), Local, {}, 200, {}};
    for (auto& I : Out) {
        R.SessionId = I.Id;
        const auto S = LoadSession(R, false);
        // A session that LoadSession does not return stays in the list with default fields.
        if (!S) continue;
        I.Active = S->Active && !UsedUp(*S, R.Clock);
        I.Ended = S->Ended;
        I.ValidFrom = S->ValidFrom;
        I.ValidTo = S->ValidTo.value_or("");
        I.DurationMin = S->DurationMin.value_or(0);
        I.FirstAccess = S->FirstAccessUs ? FormatTime(*S->FirstAccessUs) : "";
        I.RemainingTime = RemainingTime(*S, R.Clock);
        Sql << "SELECT COUNT(*) FROM trainees WHERE session_id = :s", soci::use(I.Id), soci::into(I.Trainees);
        Sql << "SELECT COUNT(*) FROM commands WHERE session_id = :s", soci::use(I.Id), soci::into(I.Commands);
    }
    return Out;
}

bool EndSession(TDatabase& ADb, const std::string& AId) {
    soci::session Sql(ADb.Pool());
    TTransaction Tx(Sql, ADb.Backend(), true);
    int Found = 0;
    Sql << "SELECT COUNT(*) FROM class_sessions WHERE id = :id", soci::use(AId), soci::into(Found);
    // Returns false for an unknown id without committing; ending a session again repeats the same
    // update.
    if (!Found) return false;
    Sql << "UPDATE class_sessions SET ended = 1, active = 0, access_hash = NULL WHERE id = :id",
        soci::use(AId);
    Tx.Commit();
    return true;
}

} // namespace kx::classroomd
