#pragma once
// The service's storage through SOCI: SQLite (embedded, write-ahead log) or PostgreSQL, a pool of
// connections, the schema migrations and the few phrases that differ between the two.
#include <soci/connection-pool.h>
#include <soci/soci.h>
#include <string>

namespace kx::classroomd {

enum TBackend { dbSqlite, dbPostgres };

// The database's own clock, read once per request so that every instance agrees.
struct TDbClock {
    long long NowUs = 0; // microseconds since 1970, UTC
    std::string Today;   // 'YYYY-MM-DD', UTC
};

class TDatabase {
public:
    // AUrl: "sqlite:PATH" or a PostgreSQL connection string (URI or key=value). Opens
    // AConnections connections and brings the schema up to date under a lock. Throws on failure.
    TDatabase(const std::string& AUrl, int AConnections);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    soci::connection_pool& Pool() { return FPool; }
    TBackend Backend() const { return FBackend; }
    int SchemaVersion() const { return FSchemaVersion; }
    // The newest schema version this program knows.
    static int KnownSchemaVersion(TBackend ABackend);

    TDbClock ReadClock(soci::session& ASql) const;
    // Appended to a SELECT of the session row that the transaction then owns.
    const char* RowLock() const { return FBackend == dbPostgres ? " FOR UPDATE" : ""; }
    // After an error: a broken PostgreSQL connection is opened again.
    void Repair(soci::session& ASql) const;

private:
    void Open(soci::session& ASql) const;
    void Migrate(soci::session& ASql);

    TBackend FBackend;
    std::string FConnect;
    int FSize;
    soci::connection_pool FPool;
    int FSchemaVersion = 0;
};

// A transaction on a leased connection: rolled back unless committed. A writing transaction on
// SQLite takes the write lock at its start (BEGIN IMMEDIATE), so that it never has to give up
// halfway for a lock another writer holds.
class TTransaction {
public:
    TTransaction(soci::session& ASql, TBackend ABackend, bool AWrite);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit();

private:
    soci::session& FSql;
    bool FOpen = true;
};

} // namespace kx::classroomd
