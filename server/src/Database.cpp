/*
 * Opens a fixed pool of SOCI sessions to SQLite or PostgreSQL and brings the schema up to date on
 * the first session before the others open. It also supplies the per-backend pieces that request
 * code needs: the clock query, the row-lock suffix and the reconnect. Migrations come as a
 * compiled-in table of backend, version and script. Migrate applies, inside one write transaction,
 * every version after the stored one and then records the newest. TTransaction issues BEGIN and
 * COMMIT and rolls back on destruction, and Migrate relies on that when a statement throws.
 */
#include "Database.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kx::classroomd {

namespace {
// Backend is matched against BackendFolder's "sqlite" or "postgresql", so the same version can
// have one entry per backend.
struct TMigration {
    const char* Backend;
    int Version;
    const char* Text;
};
const TMigration Migrations[] = {
#include "Migrations.inc"
};

const char* BackendFolder(TBackend ABackend) {
    return ABackend == dbSqlite ? "sqlite" : "postgresql";
}

// The statements of a script: split at a ';' that ends a line; comment lines dropped.
std::vector<std::string> Statements(const std::string& AScript) {
    std::vector<std::string> Out;
    std::istringstream In(AScript);
    std::string Line, Current;
    while (std::getline(In, Line)) {
        const auto First = Line.find_first_not_of(" \t");
        if (First == std::string::npos || Line.compare(First, 2, "--") == 0) continue;
        const auto Last = Line.find_last_not_of(" \t\r");
        // The ';' is cut off together with the trailing blanks, and a statement spread over
        // several lines keeps its line breaks. A last statement without ';' is still kept after
        // the loop.
        if (Line[Last] == ';') {
            Current += Line.substr(0, Last);
            Out.push_back(Current);
            Current.clear();
        } else {
            Current += Line + "\n";
        }
    }
    if (Current.find_first_not_of(" \t\n") != std::string::npos) Out.push_back(Current);
    return Out;
}
} // namespace

// Answers the highest version listed for this backend, or 0 when the table has none.
int TDatabase::KnownSchemaVersion(TBackend ABackend) {
    int V = 0;
    for (const auto& M : Migrations)
        if (std::string_view(M.Backend) == BackendFolder(ABackend) && M.Version > V) V = M.Version;
    return V;
}

TDatabase::TDatabase(const std::string& AUrl, int AConnections)
    : FSize(AConnections < 1 ? 1 : AConnections), FPool(static_cast<std::size_t>(FSize)) {
    // FSize is at least 1, so there is always a session to migrate on.
    if (AUrl.starts_with("sqlite:")) {
        FBackend = dbSqlite;
        const std::string Path = AUrl.substr(7);
        if (Path.empty()) throw std::runtime_error("database: sqlite: needs a file");
        // A busy writer makes the others wait up to 30 s instead of failing at once.
        FConnect = "db=" + Path + " timeout=30";
    } else {
        FBackend = dbPostgres;
        FConnect =
            AUrl.starts_with("postgresql:") && !AUrl.starts_with("postgresql://") ? AUrl.substr(11) : AUrl;
    }
    for (int I = 0; I < FSize; ++I) {
        soci::session& S = FPool.at(static_cast<std::size_t>(I));
        Open(S);
        // Sessions open in order, so every session after the first opens only once the schema is
        // current.
        if (I == 0) Migrate(S);
    }
}

TDatabase::~TDatabase() = default;

void TDatabase::Open(soci::session& ASql) const {
    if (FBackend == dbSqlite) {
        ASql.open(*soci::factory_sqlite3(), FConnect);
        ASql << "PRAGMA journal_mode=WAL";
        // Every commit reaches the disk before it is answered.
        ASql << "PRAGMA synchronous=FULL";
        // SQLite keeps foreign key enforcement per connection, so every pooled session switches it
        // on.
        ASql << "PRAGMA foreign_keys=ON";
    } else {
        ASql.open(*soci::factory_postgresql(), FConnect);
        // Every session reads timestamps in UTC; Repair sets this again after a reconnect, because
        // a new connection starts without it.
        ASql << "SET TIME ZONE 'UTC'";
    }
}

void TDatabase::Migrate(soci::session& ASql) {
    const int Known = KnownSchemaVersion(FBackend);
    // On SQLite, BEGIN IMMEDIATE takes the write lock before schema_version is read, so two
    // processes cannot both see the old version. On PostgreSQL, the advisory transaction lock
    // below serves the same purpose and is released at commit or rollback.
    TTransaction Tx(ASql, FBackend, true);
    if (FBackend == dbPostgres) {
        // Instances starting together wait here for each other.
        int Dummy = 0;
        // The outer SELECT gives the lock call a row to read into Dummy.
        ASql << "SELECT 1 FROM (SELECT pg_advisory_xact_lock(7330233)) AS l", soci::into(Dummy);
    }
    ASql << "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
    int Current = 0;
    ASql << "SELECT COALESCE(MAX(version), 0) FROM schema_version", soci::into(Current);
    // A database already migrated by a newer program is refused instead of being used with a
    // schema this code does not know.
    if (Current > Known)
        throw std::runtime_error("database: schema version " + std::to_string(Current) +
                                 " is newer than this program (" + std::to_string(Known) + ")");
    // Versions run in ascending order: with Current 2 and Known 4, the scripts for 3 and then 4
    // run statement by statement. Any failure throws before Commit, so Tx rolls all of them back.
    for (int V = Current + 1; V <= Known; ++V)
        for (const auto& M : Migrations)
            if (M.Version == V && std::string_view(M.Backend) == BackendFolder(FBackend))
                for (const auto& Statement : Statements(M.Text))
                    ASql << Statement;
    // schema_version holds a single row, which is replaced only when the version moved.
    if (Known != Current) {
        ASql << "DELETE FROM schema_version";
        ASql << "INSERT INTO schema_version (version) VALUES (:v)", soci::use(Known);
    }
    Tx.Commit();
    FSchemaVersion = Known;
}

TDbClock TDatabase::ReadClock(soci::session& ASql) const {
    TDbClock C;
    if (FBackend == dbSqlite)
        ASql << "SELECT CAST((julianday('now') - 2440587.5) * 86400000000.0 AS INTEGER), date('now')",
            soci::into(C.NowUs), soci::into(C.Today);
    else
        ASql << "SELECT CAST(EXTRACT(EPOCH FROM clock_timestamp()) * 1000000 AS BIGINT), "
                "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD')",
            soci::into(C.NowUs), soci::into(C.Today);
    return C;
}

void TDatabase::Repair(soci::session& ASql) const {
    // SQLite sessions are local files and are left as they are.
    if (FBackend != dbPostgres) return;
    try {
        if (!ASql.is_connected()) {
            ASql.reconnect();
            ASql << "SET TIME ZONE 'UTC'";
        }
    } catch (const std::exception&) {
        // Still down: the next request tries again.
    }
}

TTransaction::TTransaction(soci::session& ASql, TBackend ABackend, bool AWrite) : FSql(ASql) {
    // Reading transactions, and all PostgreSQL transactions, use a plain BEGIN.
    FSql << ((ABackend == dbSqlite && AWrite) ? "BEGIN IMMEDIATE" : "BEGIN");
}

TTransaction::~TTransaction() {
    // After Commit there is nothing to roll back. If COMMIT threw, FOpen stays true and a ROLLBACK
    // is still tried.
    if (!FOpen) return;
    try {
        FSql << "ROLLBACK";
    } catch (const std::exception&) {
        // A lost connection has nothing left to roll back.
    }
}

void TTransaction::Commit() {
    FSql << "COMMIT";
    FOpen = false;
}

} // namespace kx::classroomd
