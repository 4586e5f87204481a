/*
 * Creates, fills and reads the `runs` table in SQLite or PostgreSQL. A run is written once under
 * its key, with an empty operator or lot stored as null, and read back with those nulls as empty
 * text and its times parsed from ISO text with milliseconds. The table must exist before a run is
 * written or read.
 */
#include "figures/StationRuns.h"

#include "board/BoardColumns.h"
#include "board/BoardRow.h"
#include "figures/LedgerSelection.h"

#include <QSqlQuery>

namespace {
QVariant optionalText(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

void StationRuns::createTable(const QSqlDatabase& db, SqlDialect dialect) {
    const bool sqlite = dialect == SqlDialect::Sqlite;
    const QString time = sqlite ? QStringLiteral("TEXT") : QStringLiteral("TIMESTAMPTZ");
    // %2 stands twice in the text, so one argument types both time columns. A table that exists
    // already is left as it is, whatever its columns.
    runSql(db, QStringLiteral("CREATE TABLE IF NOT EXISTS runs (id %1, run_key TEXT NOT NULL "
                              "UNIQUE, station TEXT NOT NULL, operator TEXT, lot TEXT, image TEXT "
                              "NOT NULL, image_sha256 TEXT NOT NULL, started_at %2 NOT NULL, "
                              "stopped_at %2 NOT NULL)")
                   .arg(sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                               : QStringLiteral("BIGSERIAL PRIMARY KEY"),
                        time));
}

bool StationRuns::write(const QSqlDatabase& db, SqlDialect dialect, const StationRunRecord& run) {
    const QString time = BoardRow::timestampParameter(dialect);
    // The values follow the column list, and %1 puts the same timestamp placeholder at both times.
    const QSqlQuery insert = runSql(
        db,
        QStringLiteral("INSERT INTO runs (run_key, station, operator, lot, image, image_sha256, "
                       "started_at, stopped_at) VALUES (?, ?, ?, ?, ?, ?, %1, %1) ON CONFLICT "
                       "(run_key) DO NOTHING")
            .arg(time),
        {run.runKey, run.station, optionalText(run.operatorName), optionalText(run.lot), run.image,
         run.imageSha256, BoardColumns::timestampText(run.startedAt),
         BoardColumns::timestampText(run.stoppedAt)});
    // A run key already stored inserts no row, so the count is 0 and the result false, which is
    // not an error.
    return insert.numRowsAffected() > 0;
}

QList<StationRunRecord> StationRuns::matching(const QSqlDatabase& db, SqlDialect dialect,
                                              const LedgerFilter& filter) {
    // The period cuts runs short rather than leaving them out: it is applied to their times.
    LedgerFilter named = filter;
    // Without the times, where() names only lot, station and image, columns that `runs` shares
    // with `boards`. For a period from 08:00, a run from 07:50 to 08:10 is still returned, with
    // its times uncut.
    named.since = {};
    named.until = {};
    const LedgerSelection::Condition where = LedgerSelection::where(named, dialect);
    QSqlQuery rows = runSql(
        db,
        QStringLiteral("SELECT run_key, station, COALESCE(operator, ''), COALESCE(lot, ''), image, "
                       "image_sha256, %1, %2 FROM runs WHERE %3 ORDER BY started_at, id")
            .arg(LedgerSelection::timestampText(QStringLiteral("started_at"), dialect),
                 LedgerSelection::timestampText(QStringLiteral("stopped_at"), dialect), where.sql),
        where.values);
    QList<StationRunRecord> runs;
    while (rows.next()) {
        // Filled by position: the SELECT's columns must keep the order of StationRunRecord's
        // fields.
        runs.append({rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString(),
                     rows.value(3).toString(), rows.value(4).toString(), rows.value(5).toString(),
                     QDateTime::fromString(rows.value(6).toString(), Qt::ISODateWithMs),
                     QDateTime::fromString(rows.value(7).toString(), Qt::ISODateWithMs)});
    }
    return runs;
}
