/*
 * Creates the ledger's tables and indexes, brings an older database forward and checks whether a
 * reader can use what it finds. The number in schema_version steers this: 0 stands for a new
 * ledger, and a number above knownVersion() is refused. upgrade() works in one transaction: it
 * reads the version, creates or rebuilds `boards` where needed, then sets the indexes and last the
 * stored number. isCurrent() and requireCurrent() just read. Table creation and the comparison
 * with an existing table both take their columns from BoardColumns, so the two stay in step.
 */
#include "ledger/LedgerSchema.h"

#include "board/BoardColumns.h"
#include "figures/FirstAttempts.h"
#include "values/Failure.h"

#include <QSqlRecord>
#include <QStringList>

namespace {
// The old rows wait under this name while rebuild() fills the new table, which then drops it, so
// the name does not outlast the upgrade's transaction.
constexpr const char* kOldTable = "boards_before_upgrade";

QString sqlType(ColumnType type, SqlDialect dialect) {
    const bool sqlite = dialect == SqlDialect::Sqlite;
    switch (type) {
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::BigInteger:
        return QStringLiteral("BIGINT");
    case ColumnType::Real:
        return sqlite ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
    // SQLite has no timestamp type: a time is text there, and ranges and ordering on it compare
    // text.
    case ColumnType::Timestamp:
        return sqlite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMPTZ");
    case ColumnType::Text:
    case ColumnType::Outcome:
        break;
    }
    return QStringLiteral("TEXT");
}

QString definition(const BoardColumn& column, SqlDialect dialect) {
    const QString name = QString::fromLatin1(column.sqlName);
    QString text = name + QLatin1Char(' ') + sqlType(column.type, dialect);
    if (!column.nullable)
        text += QStringLiteral(" NOT NULL");
    // An outcome column takes nothing but the known names: for names a and b the clause reads
    // CHECK (col IN ('a', 'b')). A new outcome name therefore needs a new table, since an existing
    // one keeps the list it was created with.
    if (column.type == ColumnType::Outcome)
        text += QStringLiteral(" CHECK (%1 IN ('%2'))")
                    .arg(name, outcomeNames().join(QStringLiteral("', '")));
    return text;
}

void createTable(const QSqlDatabase& db, SqlDialect dialect) {
    QStringList parts{dialect == SqlDialect::Sqlite
                          ? QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")
                          : QStringLiteral("id BIGSERIAL PRIMARY KEY")};
    for (const BoardColumn& column : BoardColumns::all())
        parts << definition(column, dialect);
    // This column is not part of BoardColumns::all(), so it is added by hand, here and in
    // hasCurrentColumns(), in the same place after the others. It may be null, as it is for rows
    // just copied from a table without it.
    parts << FirstAttempts::column() + QStringLiteral(" INTEGER");
    // An attempt is written once, however often it is sent.
    parts << QStringLiteral("UNIQUE (attempt_key)");
    runSql(db, QStringLiteral("CREATE TABLE boards (%1)").arg(parts.join(QStringLiteral(", "))));
}

// A board's attempts in order, for its history and for numbering them in the statistics; the
// start time for ranges; the adapter's serial number for finding its boards; lot and station
// for the filters a report is run with; the successes by board, read without the table for
// the boards whose first attempt failed.
void createIndexes(const QSqlDatabase& db) {
    // The index boards_mac_started begins with mac as well, so it also serves a lookup by mac
    // alone.
    runSql(db, QStringLiteral("DROP INDEX IF EXISTS boards_mac"));
    const QStringList indexes{
        QStringLiteral("boards_mac_started ON boards (mac, started_at, id)"),
        QStringLiteral("boards_started_at ON boards (started_at)"),
        QStringLiteral("boards_usb_serial ON boards (usb_serial)"),
        QStringLiteral("boards_lot_started ON boards (lot, started_at)"),
        QStringLiteral("boards_station_started ON boards (station, started_at)"),
        QStringLiteral("boards_mac_passed ON boards (mac, outcome) WHERE outcome = 'success'"),
    };
    // IF NOT EXISTS goes by the name alone. An index whose definition changes needs a new name, or
    // a DROP as above, or older ledgers keep the former one.
    for (const QString& index : indexes)
        runSql(db, QStringLiteral("CREATE INDEX IF NOT EXISTS ") + index);
}

QStringList columnsOf(const QSqlDatabase& db, const QString& table) {
    // The condition is never true, so no row is read, yet the result still describes its columns
    // in table order. This works alike on both databases.
    const QSqlRecord fields =
        runSql(db, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table)).record();
    QStringList names;
    for (int i = 0; i < fields.count(); ++i)
        names << fields.fieldName(i);
    return names;
}

// Every row of an older ledger is kept: the columns both shapes have are copied, a column the
// old one lacked is null.
void rebuild(const QSqlDatabase& db, SqlDialect dialect) {
    const QString old = QString::fromLatin1(kOldTable);
    // Indexes move along with a renamed table and keep their names. The old table must be dropped
    // before createIndexes() runs, or IF NOT EXISTS would find those names taken and leave the new
    // table without them.
    runSql(db, QStringLiteral("ALTER TABLE boards RENAME TO %1").arg(old));
    createTable(db, dialect);
    QStringList kept;
    const QStringList current = columnsOf(db, QStringLiteral("boards"));
    for (const QString& name : columnsOf(db, old)) {
        if (current.contains(name))
            kept << name;
    }
    const QString names = kept.join(QStringLiteral(", "));
    // The id is among the shared columns, so rows keep their numbers and attempts with equal start
    // times keep their order.
    runSql(db,
           QStringLiteral("INSERT INTO boards (%1) SELECT %1 FROM %2 ORDER BY id").arg(names, old));
    runSql(db, QStringLiteral("DROP TABLE %1").arg(old));
    // The copied rows kept their numbers; the next row is numbered after them.
    if (dialect == SqlDialect::Postgres)
        runSql(db, QStringLiteral("SELECT setval(pg_get_serial_sequence('boards', 'id'), "
                                  "COALESCE(MAX(id), 0) + 1, false) FROM boards"));
}

// A version that changed only the indexes keeps its table as it is.
bool hasCurrentColumns(const QSqlDatabase& db) {
    // The names are compared in order, as createTable() lays them out: id, the board columns, then
    // the FirstAttempts column. A moved column leads to a rebuild too, while a change of type or
    // constraint alone does not show here.
    QStringList wanted{QStringLiteral("id")};
    for (const BoardColumn& column : BoardColumns::all())
        wanted << QString::fromLatin1(column.sqlName);
    wanted << FirstAttempts::column();
    return columnsOf(db, QStringLiteral("boards")) == wanted;
}

int storedVersion(const QSqlDatabase& db) {
    // MAX over an empty table still gives one row, holding null; that counts as version 0, like a
    // ledger not created yet.
    QSqlQuery query = runSql(db, QStringLiteral("SELECT MAX(version) FROM schema_version"));
    return query.next() && !query.isNull(0) ? query.value(0).toInt() : 0;
}

// Asked of the database rather than the driver, so that a file it cannot read says why.
bool hasVersionTable(const QSqlDatabase& db, SqlDialect dialect) {
    QSqlQuery query = runSql(
        db, dialect == SqlDialect::Sqlite
                ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'schema_version'")
                : QStringLiteral("SELECT to_regclass('schema_version') IS NOT NULL"));
    return query.next() && query.value(0).toBool();
}

void refuseNewer(int version) {
    if (version > LedgerSchema::knownVersion())
        throw Failure(QStringLiteral("the ledger's schema is version %1, newer than version %2 "
                                     "that this tarnwell knows; use a newer tarnwell")
                          .arg(version)
                          .arg(LedgerSchema::knownVersion()));
}
} // namespace

int LedgerSchema::knownVersion() {
    return BoardColumns::schemaVersion();
}

bool LedgerSchema::isCurrent(const QSqlDatabase& db, SqlDialect dialect) {
    const QString exists =
        dialect == SqlDialect::Sqlite
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = "
                             "'schema_version'")
            : QStringLiteral("SELECT COUNT(*) FROM pg_tables WHERE tablename = 'schema_version' "
                             "AND schemaname = current_schema()");
    // The order of the conditions matters: storedVersion() would fail on a missing table, so it is
    // asked after the table was found. A newer schema also gives false here, and upgrade() then
    // refuses it.
    QSqlQuery found = runSql(db, exists);
    return found.next() && found.value(0).toInt() > 0 && storedVersion(db) == knownVersion();
}

void LedgerSchema::upgrade(const QSqlDatabase& db, SqlDialect dialect) {
    SqlTransaction transaction(db, dialect);
    if (dialect == SqlDialect::Postgres) {
        // Stations opening a new PostgreSQL ledger at once create it one after the other.
        runSql(db, QStringLiteral("SELECT pg_advisory_xact_lock(7300184)"));
        // SET LOCAL ends with the transaction, so the connection's usual limit applies again
        // afterwards. The value is in milliseconds: ten minutes become 600000.
        runSql(db, QStringLiteral("SET LOCAL statement_timeout = %1")
                       .arg(std::chrono::milliseconds(kUpgradeLimit).count()));
    }
    runSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT "
                              "NULL)"));
    // Read after the lock is held: a station that waited sees the version the one before it
    // committed, and returns below instead of creating the table a second time.
    const int version = storedVersion(db);
    refuseNewer(version);
    if (version == knownVersion())
        return;
    // Three cases: no version yet creates the table, differing columns rebuild it, and equal
    // columns leave the rows untouched so that just the indexes and the number change.
    if (version == 0)
        createTable(db, dialect);
    else if (!hasCurrentColumns(db)) {
        rebuild(db, dialect);
        FirstAttempts::renumberAll(db);
    }
    createIndexes(db);
    // The old number is replaced rather than added to, so the table holds one row. In the same
    // transaction as the rest, the number cannot claim a schema that was not finished.
    runSql(db, QStringLiteral("DELETE FROM schema_version"));
    runSql(db,
           QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(knownVersion()));
    transaction.commit();
}

// Version 0 is told apart first, so that a database without a ledger is not called an old one.
// With a known version of 5, a stored 6 is refused as newer, 4 as older, and 5 passes.
void LedgerSchema::requireCurrent(const QSqlDatabase& db, SqlDialect dialect) {
    const int version = hasVersionTable(db, dialect) ? storedVersion(db) : 0;
    if (version == 0)
        throw Failure(QStringLiteral("it holds no tarnwell ledger yet; a flash with --ledger "
                                     "creates one"));
    refuseNewer(version);
    if (version < knownVersion())
        throw Failure(QStringLiteral("the ledger's schema is version %1, older than version %2 "
                                     "that this tarnwell reads; a flash or `ledger sync` with this "
                                     "tarnwell brings it forward")
                          .arg(version)
                          .arg(knownVersion()));
}
