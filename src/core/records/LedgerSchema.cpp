/*
 * Brings a ledger database from whatever version it holds to the newest one listed here. The steps
 * are kept as SQL templates, which are turned into the SQLite or PostgreSQL dialect just before
 * they run. The upgrade reads the stored version, runs the steps above it and records the new
 * number, all inside one transaction, so a failing statement leaves neither half a schema nor a
 * wrong version behind.
 */
#include "records/LedgerSchema.h"

#include "Failure.h"

#include <QStringList>
#include <vector>

namespace {
struct Migration {
    int version;
    QStringList statements; // {id}, {timestamp} and {real} stand for the dialect's types
};

// Ordered; a released step is never edited, a change is a new step.
const std::vector<Migration>& migrations() {
    // knownVersion() takes the last entry as the newest, so the highest version has to stand at
    // the end.
    static const std::vector<Migration> steps{
        {1,
         {QStringLiteral("CREATE TABLE boards ("
                         "id {id},"
                         " station TEXT NOT NULL,"
                         " operator TEXT,"
                         " lot TEXT,"
                         " port TEXT NOT NULL,"
                         " adapter TEXT,"
                         " mac TEXT,"
                         " mac_reply TEXT,"
                         " stage TEXT,"
                         " image TEXT NOT NULL,"
                         " image_size BIGINT NOT NULL,"
                         " image_sha256 TEXT NOT NULL,"
                         " gain_before TEXT,"
                         " gain_after TEXT,"
                         " speed INTEGER NOT NULL,"
                         " started_at {timestamp} NOT NULL,"
                         " ended_at {timestamp} NOT NULL,"
                         " seconds {real} NOT NULL,"
                         " outcome TEXT NOT NULL CHECK (outcome IN ('success', 'failed',"
                         " 'interrupted', 'not-booted', 'skipped')),"
                         " error TEXT,"
                         " tool_version TEXT NOT NULL,"
                         " attempt_key TEXT NOT NULL UNIQUE)"),
          QStringLiteral("CREATE INDEX boards_mac ON boards (mac)"),
          QStringLiteral("CREATE INDEX boards_started_at ON boards (started_at)")}},
        // How many transfers a board took, one per speed tried.
        {2, {QStringLiteral("ALTER TABLE boards ADD COLUMN tries INTEGER")}},
    };
    return steps;
}

// Works on its own copy of the template. For example "started_at {timestamp} NOT NULL" becomes
// "started_at TEXT NOT NULL" on SQLite and "started_at TIMESTAMPTZ NOT NULL" on PostgreSQL.
QString inDialect(QString statement, SqlDialect dialect) {
    const bool sqlite = dialect == SqlDialect::Sqlite;
    return statement
        .replace(QStringLiteral("{id}"), sqlite
                                             ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                             : QStringLiteral("BIGSERIAL PRIMARY KEY"))
        .replace(QStringLiteral("{timestamp}"),
                 sqlite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMPTZ"))
        .replace(QStringLiteral("{real}"),
                 sqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION"));
}

// Needs the schema_version table to exist. MAX over an empty table still yields one row, holding
// NULL, hence the null test: a new database counts as version 0.
int storedVersion(const QSqlDatabase& db) {
    QSqlQuery query = runSql(db, QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return query.next() && !query.isNull(0) ? query.value(0).toInt() : 0;
}
} // namespace

int LedgerSchema::knownVersion() {
    return migrations().back().version;
}

void LedgerSchema::upgrade(const QSqlDatabase& db, SqlDialect dialect) {
    // Opened before the version is read, so that no other station can upgrade between the reading
    // and the steps that depend on it.
    SqlTransaction transaction(db, dialect);
    // Stations opening a new PostgreSQL ledger at once create it one after the other.
    if (dialect == SqlDialect::Postgres)
        runSql(db, QStringLiteral("SELECT pg_advisory_xact_lock(7300184)"));
    // Has to come before storedVersion(), whose SELECT would fail on a database without the table.
    runSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT "
                              "NULL)"));
    const int version = storedVersion(db);
    if (version > knownVersion())
        throw Failure(QStringLiteral("the ledger's schema is version %1, newer than version %2 "
                                     "that this tarnwell knows; use a newer tarnwell")
                          .arg(version)
                          .arg(knownVersion()));
    // Leaves without a commit, so the transaction rolls back. Nothing is lost: a database at this
    // version already had the table, and no other statement has changed anything.
    if (version == knownVersion())
        return;
    // A database at version 1 skips the first step and only gains the tries column; one at version
    // 0 runs both steps in order.
    for (const Migration& migration : migrations()) {
        if (migration.version <= version)
            continue;
        for (const QString& statement : migration.statements)
            runSql(db, inDialect(statement, dialect));
    }
    // The old number is replaced rather than added to, which keeps the table at a single row.
    runSql(db, QStringLiteral("DELETE FROM schema_version"));
    runSql(db,
           QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(knownVersion()));
    transaction.commit();
}
