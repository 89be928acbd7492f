// The session resources and the session rules the other resources share.
#include "Crypto.h"
#include "ResourceCommon.h"

#include <algorithm>
#include <cstdio>

namespace kx::classroomd {

namespace cl = kx::classroom;

namespace {
constexpr long long UsPerSecond = 1000000;
// A trainer heard within this time still holds the session; after it a new start takes over.
constexpr long long TrainerHeldUs = 60 * UsPerSecond;

// Any indicator other than i_ok, including NULL, gives nullopt, and the fetched value is then
// ignored.
template <typename T> std::optional<T> Nullable(const T& AValue, soci::indicator AInd) {
    return AInd == soci::i_ok ? std::optional<T>(AValue) : std::nullopt;
}
} // namespace

// ALock appends the backend's row-lock clause. It holds only inside a transaction the caller
// opened first, as every locking handler here does.
std::optional<TSessionRow> LoadSession(TRequest& R, bool ALock) {
    TSessionRow S;
    std::string ValidTo, AccessHash;
    int Duration = 0;
    long long FirstAccess = 0, TrainerSeen = 0;
    soci::indicator IValidTo, IDuration, IFirst, IAccess, ISeen;
    R.Sql << std::string(
                 "SELECT admin_id, active, ended, valid_from, valid_to, duration_min, first_access_us, "
                 "access_hash, trainer_seen_us, last_command_id FROM class_sessions WHERE id = :id") +
                 (ALock ? R.Db.RowLock() : ""),
        soci::use(R.SessionId), soci::into(S.AdminId), soci::into(S.Active), soci::into(S.Ended),
        soci::into(S.ValidFrom), soci::into(ValidTo, IValidTo), soci::into(Duration, IDuration),
        soci::into(FirstAccess, IFirst), soci::into(AccessHash, IAccess), soci::into(TrainerSeen, ISeen),
        soci::into(S.LastCommandId);
    // An unknown session id fetches no row and gives nullopt.
    if (!R.Sql.got_data()) return std::nullopt;
    S.ValidTo = Nullable(ValidTo, IValidTo);
    S.DurationMin = Nullable(Duration, IDuration);
    S.FirstAccessUs = Nullable(FirstAccess, IFirst);
    S.AccessHash = Nullable(AccessHash, IAccess);
    S.TrainerSeenUs = Nullable(TrainerSeen, ISeen);
    return S;
}

bool AdminMatches(TRequest& R, long long AAdminId) {
    // The key's hash is computed and compared whether or not the key or the admin exists, so a
    // wrong key costs what a right one does.
    const std::string Given = Sha256Hex(TextField(R.In, cl::kyAdminId).value_or(""));
    // A missing admin or a NULL hash still leaves text of hash length to compare. The result also
    // needs a fetched row, a non-NULL hash and a key present in the request, so this placeholder
    // never decides a match.
    std::string Stored(64, '0');
    soci::indicator Ind = soci::i_null;
    R.Sql << "SELECT key_hash FROM admins WHERE id = :id", soci::use(AAdminId), soci::into(Stored, Ind);
    const bool Equal = ConstantTimeEqual(Given, Stored);
    // All conditions are evaluated after the comparison, so a wrong key takes the same path as a
    // right one.
    return Equal && R.Sql.got_data() && Ind == soci::i_ok && R.In.contains(cl::kyAdminId);
}

std::optional<long long> EpochDays(std::string_view ADate) {
    int Y = 0, M = 0, D = 0;
    if (ADate.size() != 10 || ADate[4] != '-' || ADate[7] != '-') return std::nullopt;
    for (std::size_t I : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (ADate[I] < '0' || ADate[I] > '9') return std::nullopt;
    Y = std::stoi(std::string(ADate.substr(0, 4)));
    M = std::stoi(std::string(ADate.substr(5, 2)));
    D = std::stoi(std::string(ADate.substr(8, 2)));
    static constexpr int MonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool Leap = (Y % 4 == 0 && Y % 100 != 0) || Y % 400 == 0;
    // February 29 is allowed by the table and then refused outside leap years. For example,
    // 1900-02-29 is refused because 1900 is divisible by 100 but not by 400.
    if (M < 1 || M > 12 || D < 1 || D > MonthDays[M - 1] || (M == 2 && D == 29 && !Leap)) return std::nullopt;
    // Days from the civil date (proleptic Gregorian calendar).
    Y -= M <= 2;
    // January and February count as the last months of the previous year, so a leap day ends the
    // shifted year. Example: 2000-03-01 gives Era 5, Yoe 0, Doy 0 and Doe 0, so 5 × 146097 −
    // 719468 = 11017.
    const long long Era = (Y >= 0 ? Y : Y - 399) / 400;
    const long long Yoe = Y - Era * 400;
    const long long Doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const long long Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
    return Era * 146097 + Doe - 719468;
}

std::string FormatTime(long long AUs) {
    long long Seconds = AUs / UsPerSecond;
    long long Days = Seconds / 86400;
    long long Rest = Seconds % 86400;
    // Division truncates towards zero, so a negative remainder is moved into the previous day.
    // Example: −1000000 µs gives Days −1 and Rest 86399, which prints as 1969-12-31 23:59:59.
    if (Rest < 0) {
        Rest += 86400;
        --Days;
    }
    // Civil date from days (inverse of EpochDays).
    const long long Z = Days + 719468;
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long long Doe = Z - Era * 146097;
    const long long Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const long long Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const long long Mp = (5 * Doy + 2) / 153;
    const long long D = Doy - (153 * Mp + 2) / 5 + 1;
    const long long M = Mp < 10 ? Mp + 3 : Mp - 9;
    const long long Y = Yoe + Era * 400 + (M <= 2);
    char Text[40];
    std::snprintf(Text, sizeof Text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", Y, M, D, Rest / 3600,
                  Rest / 60 % 60, Rest % 60);
    return Text;
}

bool UsedUp(const TSessionRow& S, const TDbClock& C) {
    // ValidTo is inclusive, since only a later day counts as used up. The minute limit applies
    // only after a first access, and it ends exactly at first access plus DurationMin × 60 s.
    if (S.Ended) return true;
    if (C.Today < S.ValidFrom) return true;
    if (S.ValidTo && C.Today > *S.ValidTo) return true;
    if (S.DurationMin && S.FirstAccessUs &&
        C.NowUs >= *S.FirstAccessUs + static_cast<long long>(*S.DurationMin) * 60 * UsPerSecond)
        return true;
    return false;
}

std::string RemainingTime(const TSessionRow& S, const TDbClock& C) {
    constexpr long long Cap = (99 * 3600 + 59 * 60 + 59) * UsPerSecond;
    long long Left = Cap;
    if (S.DurationMin) {
        // Before the first start, the full duration is counted from now. Example: 90 minutes with
        // a first access 30 minutes ago leaves 01:00:00.
        const long long Start = S.FirstAccessUs.value_or(C.NowUs);
        Left = std::min(Left, Start + static_cast<long long>(*S.DurationMin) * 60 * UsPerSecond - C.NowUs);
    }
    // The last valid day ends at the next UTC midnight. A ValidTo that is not a date adds no limit
    // here.
    if (S.ValidTo)
        if (const auto Days = EpochDays(*S.ValidTo))
            Left = std::min(Left, (*Days + 1) * 86400 * UsPerSecond - C.NowUs);
    // Left is truncated to whole seconds by the division below.
    if (UsedUp(S, C) || Left < 0) Left = 0;
    const long long Sec = Left / UsPerSecond;
    char Text[16];
    std::snprintf(Text, sizeof Text, "%02lld:%02lld:%02lld", Sec / 3600, Sec / 60 % 60, Sec % 60);
    return Text;
}

int GetState(TRequest& R) {
    const auto S = LoadSession(R, false);
    if (!S) return cl::wrNoSession;
    // The state is text, and it is "1" only for a session that is both active and not used up.
    R.Out[cl::kyActive] = (S->Active && !UsedUp(*S, R.Clock)) ? "1" : "0";
    return cl::wrOk;
}

int StartSession(TRequest& R) {
    TTransaction Tx(R.Sql, R.Db.Backend(), true);
    const auto S = LoadSession(R, true);
    if (!S) return cl::wrNoSession;
    if (!AdminMatches(R, S->AdminId)) return cl::wrAdminIdWrong;
    if (UsedUp(*S, R.Clock)) return cl::wrSessionUsedUp;
    // Example: a trainer last heard 45 s ago blocks the start; one heard 75 s ago is taken over,
    // and its access id stops matching once the new hash is stored.
    if (S->Active && S->TrainerSeenUs && R.Clock.NowUs - *S->TrainerSeenUs < TrainerHeldUs)
        return cl::wrSessionAlreadyActive;
    // Only the hash of the access id is stored. The plain id is returned to the caller in this
    // answer alone.
    const std::string Access = RandomHex(128);
    const std::string Hash = Sha256Hex(Access);
    // COALESCE keeps the first start's time, so a later start or a takeover does not reset the
    // minute limit.
    R.Sql << "UPDATE class_sessions SET active = 1, access_hash = :h, trainer_seen_us = :now, "
             "first_access_us = COALESCE(first_access_us, :now2) WHERE id = :id",
        soci::use(Hash), soci::use(R.Clock.NowUs), soci::use(R.Clock.NowUs), soci::use(R.SessionId);
    Tx.Commit();
    R.Out[cl::kyAccessId] = Access;
    R.Note = S->Active ? "session taken over by a new start" : "session started";
    return cl::wrOk;
}

namespace {
// The checks update and stop share: admin, active, access.
int CheckTrainer(TRequest& R, const std::optional<TSessionRow>& S) {
    if (!S) return cl::wrNoSession;
    if (!AdminMatches(R, S->AdminId)) return cl::wrAdminIdWrong;
    if (!S->Active) return cl::wrSessionNotActive;
    // The placeholder keeps the comparison the same length when no hash is stored. Access is
    // granted only if the hashes are equal, a hash is stored, and the key is present in the
    // request.
    const std::string Given = Sha256Hex(TextField(R.In, cl::kyAccessId).value_or(""));
    if (!ConstantTimeEqual(Given, S->AccessHash.value_or(std::string(64, '0'))) || !S->AccessHash ||
        !R.In.contains(cl::kyAccessId))
        return cl::wrNoAccess;
    return cl::wrOk;
}
} // namespace

int UpdateSession(TRequest& R) {
    TTransaction Tx(R.Sql, R.Db.Backend(), true);
    const auto S = LoadSession(R, true);
    if (const int Rc = CheckTrainer(R, S); Rc != cl::wrOk) return Rc;
    // A used-up session is switched off and its access hash cleared in the same transaction, so
    // the next update answers wrSessionNotActive.
    if (UsedUp(*S, R.Clock)) {
        R.Sql << "UPDATE class_sessions SET active = 0, access_hash = NULL WHERE id = :id",
            soci::use(R.SessionId);
        Tx.Commit();
        R.Out[cl::kyRemainingTime] = "00:00:00";
        return cl::wrSessionUsedUp;
    }
    // Refreshing trainer_seen_us is what keeps a competing StartSession refused for TrainerHeldUs.
    R.Sql << "UPDATE class_sessions SET trainer_seen_us = :now WHERE id = :id", soci::use(R.Clock.NowUs),
        soci::use(R.SessionId);
    Tx.Commit();
    R.Out[cl::kyRemainingTime] = RemainingTime(*S, R.Clock);
    return cl::wrOk;
}

int StopSession(TRequest& R) {
    TTransaction Tx(R.Sql, R.Db.Backend(), true);
    const auto S = LoadSession(R, true);
    if (const int Rc = CheckTrainer(R, S); Rc != cl::wrOk) return Rc;
    // Clearing the hash invalidates the current access id. first_access_us is kept, so a restart
    // continues the same minute limit.
    R.Sql << "UPDATE class_sessions SET active = 0, access_hash = NULL WHERE id = :id",
        soci::use(R.SessionId);
    Tx.Commit();
    R.Note = "session stopped";
    return cl::wrOk;
}

int GetSessions(TRequest& R) {
    // The admin is found by comparing the key's hash with every admin's, in constant time each.
    const std::string Given = Sha256Hex(TextField(R.In, cl::kyAdminId).value_or(""));
    long long Id = 0, Found = -1;
    std::string Name, Hash, FoundName;
    soci::statement Admins = (R.Sql.prepare << "SELECT id, name, key_hash FROM admins", soci::into(Id),
                              soci::into(Name), soci::into(Hash));
    Admins.execute();
    // The loop continues past a match, so every admin's hash is compared. If two admins share a
    // hash, the last one fetched wins.
    while (Admins.fetch())
        if (ConstantTimeEqual(Given, Hash) && R.In.contains(cl::kyAdminId)) {
            Found = Id;
            FoundName = Name;
        }
    if (Found < 0) return cl::wrAdminIdWrong;

    auto& Rows = R.Out[cl::kySessions] = TOrderedJson::array();
    std::string SessionId;
    // The ids are gathered in full before LoadSession issues its own queries on the same
    // connection.
    std::vector<std::string> Ids;
    soci::statement List = (R.Sql.prepare << "SELECT id FROM class_sessions WHERE admin_id = :a ORDER BY id",
                            soci::use(Found), soci::into(SessionId));
    List.execute();
    while (List.fetch())
        Ids.push_back(SessionId);
    for (const auto& SessionIdOfRow : Ids) {
        // LoadSession reads R.SessionId, so it is pointed at each listed session in turn and
        // cleared at the end.
        R.SessionId = SessionIdOfRow;
        const auto S = LoadSession(R, false);
        // A session deleted between the listing and this load is skipped.
        if (!S) continue;
        TOrderedJson Row;
        Row[cl::clSessionId] = SessionIdOfRow;
        Row[cl::clSessionAdmin] = FoundName;
        Row[cl::clSessionActive] = (S->Active && !UsedUp(*S, R.Clock)) ? 1 : 0;
        Row[cl::clValidFrom] = S->ValidFrom;
        Row[cl::clValidTo] = S->ValidTo.value_or("");
        Row[cl::clDuration] = S->DurationMin.value_or(0);
        Row[cl::clFirstAccess] = S->FirstAccessUs ? FormatTime(*S->FirstAccessUs) : "";
        Row[cl::clRemainingTime] = RemainingTime(*S, R.Clock);
        Rows.push_back(std::move(Row));
    }
    R.SessionId.clear();
    return cl::wrOk;
}

} // namespace kx::classroomd
