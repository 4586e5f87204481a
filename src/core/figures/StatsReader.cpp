#include "figures/StatsReader.h"

#include "figures/BoardKey.h"
#include "figures/BoardMarks.h"
#include "figures/Figures.h"
#include "figures/LedgerSelection.h"
#include "figures/StationRuns.h"
#include "figures/StatsTally.h"
#include "sql/QueryRow.h"
#include "sql/SqliteStatement.h"

#include "values/Failure.h"

#include <QSqlError>
#include <QStringList>

namespace {
// A board's attempts in the selection by start; those that decide its standing apart.
QString boardWindow() {
    return QStringLiteral("PARTITION BY board, %1 ORDER BY started_at, id")
        .arg(BoardMarks::decisive());
}

// The board's standing (BoardStanding::code) on its first attempt, null on the others.
QString standing() {
    return QStringLiteral("CASE WHEN nth = 1 AND %1 THEN %2 END")
        .arg(BoardMarks::decisive(),
             QString::fromLatin1(BoardStanding::sqlCodeFormat())
                 .arg(QStringLiteral("board IS NOT NULL"), QStringLiteral("outcome = 'success'"),
                      QStringLiteral("last_passed = 1")));
}

// " GROUP BY k0, k1, " and the caller's columns after the keys.
QString groupBy(int keyCount, const QString& more) {
    QStringList names;
    for (int i = 0; i < keyCount; ++i)
        names << QStringLiteral("k%1").arg(i);
    names << more;
    return QStringLiteral(" GROUP BY ") + names.join(", ");
}

QString selectedKeys(int keyCount) {
    QString text;
    for (int i = 0; i < keyCount; ++i)
        text += QStringLiteral("k%1, ").arg(i);
    return text;
}

// SQLite's cast cuts toward zero, PostgreSQL's rounds; durations are never negative.
QString wholeSeconds(SqlDialect dialect) {
    return dialect == SqlDialect::Sqlite ? QStringLiteral("CAST(seconds AS INTEGER)")
                                         : QStringLiteral("CAST(FLOOR(seconds) AS INTEGER)");
}

// Over the whole ledger a board's first attempt, and whether its latest passed, are the ones
// stored as such; a selection may leave those out, so its attempts are numbered again within it.
// An attempt without a board is a board's first of its own.
QString firstOfBoard(const LedgerFilter& filter) {
    if (filter.selectsAll())
        return QStringLiteral("first_try");
    return QStringLiteral("CASE WHEN board IS NULL THEN 1 ELSE ROW_NUMBER() OVER (%1) END")
        .arg(boardWindow());
}

QString boardPassed(const LedgerFilter& filter) {
    if (filter.selectsAll())
        return QStringLiteral("board_passed");
    return QStringLiteral(
               "CASE WHEN (CASE WHEN board IS NULL THEN outcome ELSE LAST_VALUE(outcome) "
               "OVER (%1 ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) END) "
               "= 'success' THEN 1 ELSE 0 END")
        .arg(boardWindow());
}

// A column's value on attempts that flashed or tried to, null on skips.
QString ofAttempts(const char* column) {
    return QStringLiteral("CASE WHEN outcome <> 'skipped' THEN %1 END").arg(QLatin1String(column));
}
} // namespace

StatsReader::StatsReader(const QSqlDatabase& db, SqlDialect dialect)
    : m_db(db)
    , m_dialect(dialect) {}

QStringList StatsReader::keyColumns(const StatsQuery& query) const {
    QStringList columns;
    for (int i = 0; i < query.by.size(); ++i)
        columns << QStringLiteral("%1 AS k%2")
                       .arg(LedgerSelection::keyExpression(query.by.at(i), m_dialect))
                       .arg(i);
    return columns;
}

// "text0, text1, " for the grouped keys.
QString StatsReader::keyTexts(const StatsQuery& query) const {
    QString text;
    for (int i = 0; i < query.by.size(); ++i)
        text += LedgerSelection::keyText(query.by.at(i), m_dialect, QStringLiteral("k%1").arg(i)) +
                QStringLiteral(", ");
    return text;
}

StatsReader::Seconds StatsReader::secondsCounting(const StatsQuery& query) const {
    if (query.durationBins <= 0)
        return Seconds::Uncounted;
    // Among the groups' keys over the whole ledger, the seconds make several times as many groups
    // as PostgreSQL hashes in memory; a selection's groups are sorted anyway, and a scan of their
    // own would read the whole table for the few attempts selected.
    return m_dialect == SqlDialect::Postgres && query.filter.selectsAll() ? Seconds::InOwnScan
                                                                          : Seconds::WithGroups;
}

LedgerStats StatsReader::stats(const StatsQuery& query) const {
    LedgerStats result = counted(query);
    result.filter = query.filter;
    result.by = query.by;
    result.runs = StationRuns::matching(m_db, m_dialect, query.filter);
    countRunningTime(result);
    return result;
}

LedgerStats StatsReader::counted(const StatsQuery& query) const {
    const LedgerSelection::Condition where = LedgerSelection::where(query.filter, m_dialect);
    const Seconds seconds = secondsCounting(query);
    QString sql = tried(query, where, seconds == Seconds::WithGroups);
    QVariantList values = where.values;
    // SQLite has no hashed grouping: each GROUP BY sorts every attempt selected, seconds over a
    // million of them, so its attempts are summed here as they stream by.
    if (m_dialect == SqlDialect::Sqlite)
        return tallied(sql + perAttempt(query), values, query);
    // PostgreSQL sums its groups and sends only those.
    sql += perGroup(query, seconds == Seconds::WithGroups);
    if (seconds == Seconds::InOwnScan) {
        sql += passedBySecond(query, where);
        values += where.values;
    }
    // Its planner knows how many start times differ, not how many hours: over the whole ledger it
    // expects a group per attempt and sorts them all on disk to group them, where the real groups
    // are few and hashed in memory (a hash that outgrows its memory goes to disk by itself). A
    // selection keeps its sorts: its attempts are numbered in order, which nothing does as well.
    SqlTransaction planned(m_db, m_dialect);
    if (query.filter.selectsAll())
        runSql(m_db, QStringLiteral("SET LOCAL enable_sort = off"));
    LedgerStats result = tallied(sql, values, query);
    planned.commit();
    return result;
}

LedgerStats StatsReader::tallied(const QString& sql, const QVariantList& values,
                                 const StatsQuery& query) const {
    StatsTally tally(int(query.by.size()));
    // SQLite's rows are read as its library holds them: through Qt, a value made for each column
    // of a million rows would cost several times SQLite's own work.
    if (m_dialect == SqlDialect::Sqlite) {
        if (const auto rows = SqliteStatement::prepare(m_db, sql, values)) {
            while (rows->next())
                tally.addAttempt(*rows);
            return tally.result(query.durationBins);
        }
    }
    QSqlQuery rows = runSql(m_db, sql, values);
    const QueryRow row(rows);
    const bool summed = m_dialect == SqlDialect::Postgres;
    while (rows.next()) {
        if (summed)
            tally.addSummed(row);
        else
            tally.addAttempt(row);
    }
    // Rows arrive as the server makes them: a statement cut short ends them early.
    if (rows.lastError().isValid())
        throw Failure(sqlErrorText(rows.lastError()));
    return tally.result(query.durationBins);
}

// Each attempt selected, read in one scan: its keys, its failure's cause, when asked the whole
// seconds a passed attempt took, and on its board's first attempt the board's standing; skips
// included: a second query for them would read the table again, on SQLite through a key's index,
// one random row read per attempt.
QString StatsReader::tried(const StatsQuery& query, const LedgerSelection::Condition& where,
                           bool withSeconds) const {
    const QString failureCause =
        QStringLiteral("CASE WHEN outcome IN ('success', 'skipped') THEN NULL ELSE %1 END AS "
                       "cause_text")
            .arg(LedgerSelection::causeExpression());
    const QString whole = withSeconds
                              ? QStringLiteral("CASE WHEN outcome = 'success' THEN %1 END AS whole")
                                    .arg(wholeSeconds(m_dialect))
                              : QStringLiteral("NULL AS whole");
    const QString keys = selectedKeys(int(query.by.size()));
    return QStringLiteral("WITH tried AS (SELECT %1mac, outcome, started_at, ended_at, cause_text, "
                          "whole, %2 AS standing FROM (SELECT %1board, mac, outcome, started_at, "
                          "ended_at, cause_text, whole, %3 AS nth, %4 AS last_passed FROM (SELECT "
                          "%5 FROM boards WHERE %6) AS chosen) AS numbered)")
        .arg(keys, standing(), firstOfBoard(query.filter), boardPassed(query.filter),
             (keyColumns(query) + QStringList{"id", "mac", "board", "outcome", "started_at",
                                              "ended_at", "first_try", "board_passed", failureCause,
                                              whole})
                 .join(QStringLiteral(", ")),
             where.sql);
}

// The conditions an attempt is counted on; the boards are counted by their standing apart, which
// the figures are made of (Figures).
// In the order a StatsTally reads them: attempts, attempts without a MAC, skips.
QStringList StatsReader::attemptConditions() {
    return {QStringLiteral("outcome <> 'skipped'"),
            QStringLiteral("%1 IS NULL AND outcome <> 'skipped'").arg(BoardKey::sourceColumn()),
            QStringLiteral("outcome = 'skipped'")};
}

// The attempts tried one by one, each with its standing and a 1 or 0 for each count, in the
// columns a StatsTally reads.
QString StatsReader::perAttempt(const StatsQuery& query) const {
    QStringList flags{QStringLiteral("CASE WHEN standing IS NULL THEN 0 ELSE 1 END")};
    for (const QString& condition : attemptConditions())
        flags << QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(condition);
    return QStringLiteral(" SELECT %1cause_text, whole, standing, %2, %3, %4 FROM tried")
        .arg(keyTexts(query), flags.join(QStringLiteral(", ")),
             LedgerSelection::timestampText(ofAttempts("started_at"), m_dialect),
             LedgerSelection::timestampText(ofAttempts("ended_at"), m_dialect));
}

// The attempts tried counted by group, cause, standing and, when asked, whole seconds, each key
// made text once per group, in the columns a StatsTally reads. Each count is made on its
// condition directly: a 1 or 0 made for every attempt and summed costs the server more.
QString StatsReader::perGroup(const StatsQuery& query, bool withSeconds) const {
    QStringList sums{QStringLiteral("COUNT(standing)")};
    for (const QString& condition : attemptConditions())
        sums << QStringLiteral("COUNT(*) FILTER (WHERE %1)").arg(condition);
    const auto overAttempts = [](const char* aggregate) {
        return QStringLiteral("%1 FILTER (WHERE outcome <> 'skipped')")
            .arg(QLatin1String(aggregate));
    };
    return QStringLiteral(" SELECT %1cause_text, %2, standing, %3, %4, %5, FALSE FROM tried%6")
        .arg(keyTexts(query), withSeconds ? QStringLiteral("whole") : QStringLiteral("NULL"),
             sums.join(QStringLiteral(", ")),
             LedgerSelection::timestampText(overAttempts("MIN(started_at)"), m_dialect),
             LedgerSelection::timestampText(overAttempts("MAX(ended_at)"), m_dialect),
             groupBy(int(query.by.size()), withSeconds
                                               ? QStringLiteral("cause_text, whole, standing")
                                               : QStringLiteral("cause_text, standing")));
}

// The passed attempts selected, counted by whole seconds in a scan of their own that reads a
// column or two: grouping sets in the one scan are hashed only when the planner's estimate of
// the groups fits in memory, and it expects a group per attempt.
QString StatsReader::passedBySecond(const StatsQuery& query,
                                    const LedgerSelection::Condition& where) const {
    return QStringLiteral(" UNION ALL SELECT %1NULL, whole, NULL, 0, COUNT(*), 0, 0, NULL, NULL, "
                          "TRUE FROM (SELECT %2 AS whole FROM boards WHERE outcome = 'success' "
                          "AND (%3)) AS passed GROUP BY whole")
        .arg(QStringLiteral("NULL, ").repeated(query.by.size()), wholeSeconds(m_dialect),
             where.sql);
}
