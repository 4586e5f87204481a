#include "figures/StatsReader.h"

#include "figures/FirstAttempts.h"
#include "figures/LedgerSelection.h"
#include "figures/StatsTally.h"
#include "sql/QueryRow.h"
#include "sql/SqliteStatement.h"

#include "values/Failure.h"

#include <QSqlError>
#include <QStringList>

namespace {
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

// Over the whole ledger a board's first attempt is the one stored as such; a selection may
// leave that one out, so its attempts are numbered again within it, skips apart.
QString attemptNumber(const LedgerFilter& filter) {
    return filter.selectsAll()
               ? FirstAttempts::column()
               : QStringLiteral("ROW_NUMBER() OVER (PARTITION BY mac, outcome = 'skipped' ORDER BY "
                                "started_at, id)");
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
    const LedgerSelection::Condition where = LedgerSelection::where(query.filter, m_dialect);
    const Seconds seconds = secondsCounting(query);
    QString sql = tried(query, where, seconds == Seconds::WithGroups);
    // The selection's values twice: for the attempts and for the later successes.
    QVariantList values = where.values + where.values;
    // SQLite has no hashed grouping: each GROUP BY sorts every attempt selected, seconds over a
    // million of them, so its attempts are summed here as they stream by.
    if (m_dialect == SqlDialect::Sqlite)
        return tallied(sql + classified(query, where) + perAttempt(query), values, query);
    // PostgreSQL sums its groups and sends only those.
    sql += perGroup(query, where, seconds == Seconds::WithGroups);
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
// seconds a passed attempt took, and its board's number of the attempt; skips included: a second
// query for them would read the table again, on SQLite through a key's index, one random row read
// per attempt.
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
    return QStringLiteral("WITH tried AS (SELECT %1mac, outcome, started_at, ended_at, cause_text, "
                          "whole, %2 AS nth FROM (SELECT %3 FROM boards WHERE %4) AS chosen)")
        .arg(selectedKeys(int(query.by.size())), attemptNumber(query.filter),
             (keyColumns(query) + QStringList{"id", "mac", "outcome", "started_at", "ended_at",
                                              FirstAttempts::column(), failureCause, whole})
                 .join(QStringLiteral(", ")),
             where.sql);
}

// The figures an attempt counts in, each with the condition it is counted on. A board is its
// first attempt in the selection, and it passed when that attempt did or a later success is found
// through the board index (only for the few boards whose first attempt failed: cheaper than a
// second window over every attempt). Attempts without a MAC share no board.
QList<StatsReader::Figure> StatsReader::figures(const LedgerSelection::Condition& where) {
    const QString laterSuccess =
        QStringLiteral("EXISTS (SELECT 1 FROM boards WHERE mac = tried.mac AND outcome = "
                       "'success' AND %1)")
            .arg(where.sql);
    const QString firstTry = QStringLiteral("mac IS NOT NULL AND nth = 1 AND outcome <> 'skipped'");
    return {
        {QStringLiteral("outcome <> 'skipped'"), "attempts"},
        {QStringLiteral("mac IS NULL AND outcome <> 'skipped'"), "without_mac"},
        {firstTry, "boards"},
        {QStringLiteral("%1 AND (outcome = 'success' OR %2)").arg(firstTry, laterSuccess),
         "passed"},
        {firstTry + QStringLiteral(" AND outcome = 'success'"), "first_passed"},
        {QStringLiteral("outcome = 'skipped'"), "skipped"},
    };
}

// The attempts tried, each with a 1 or 0 for each figure it counts in.
QString StatsReader::classified(const StatsQuery& query, const LedgerSelection::Condition& where) {
    QStringList counts;
    for (const Figure& figure : figures(where))
        counts << QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END AS %2")
                      .arg(figure.condition, QLatin1String(figure.name));
    return QStringLiteral(", classified AS (SELECT %1cause_text, whole, %2, %3 AS first_start, %4 "
                          "AS last_end FROM tried) ")
        .arg(selectedKeys(int(query.by.size())), counts.join(QStringLiteral(", ")),
             ofAttempts("started_at"), ofAttempts("ended_at"));
}

// The classified attempts one by one, in the columns a StatsTally reads.
QString StatsReader::perAttempt(const StatsQuery& query) const {
    return QStringLiteral("SELECT %1cause_text, whole, attempts, without_mac, boards, passed, "
                          "first_passed, skipped, %2, %3 FROM classified")
        .arg(keyTexts(query),
             LedgerSelection::timestampText(QStringLiteral("first_start"), m_dialect),
             LedgerSelection::timestampText(QStringLiteral("last_end"), m_dialect));
}

// The attempts tried counted by group, cause and, when asked, whole seconds, each key made text
// once per group, in the columns a StatsTally reads. Each figure is counted on its condition
// directly: a 1 or 0 made for every attempt and summed costs the server more.
QString StatsReader::perGroup(const StatsQuery& query, const LedgerSelection::Condition& where,
                              bool withSeconds) const {
    QStringList counts;
    for (const Figure& figure : figures(where))
        counts << QStringLiteral("COUNT(*) FILTER (WHERE %1)").arg(figure.condition);
    const auto overAttempts = [](const char* aggregate) {
        return QStringLiteral("%1 FILTER (WHERE outcome <> 'skipped')")
            .arg(QLatin1String(aggregate));
    };
    return QStringLiteral(" SELECT %1cause_text, %2, %3, %4, %5, FALSE FROM tried%6")
        .arg(keyTexts(query), withSeconds ? QStringLiteral("whole") : QStringLiteral("NULL"),
             counts.join(QStringLiteral(", ")),
             LedgerSelection::timestampText(overAttempts("MIN(started_at)"), m_dialect),
             LedgerSelection::timestampText(overAttempts("MAX(ended_at)"), m_dialect),
             groupBy(int(query.by.size()), withSeconds ? QStringLiteral("cause_text, whole")
                                                       : QStringLiteral("cause_text")));
}

// The passed attempts selected, counted by whole seconds in a scan of their own that reads a
// column or two: grouping sets in the one scan are hashed only when the planner's estimate of
// the groups fits in memory, and it expects a group per attempt.
QString StatsReader::passedBySecond(const StatsQuery& query,
                                    const LedgerSelection::Condition& where) const {
    return QStringLiteral(" UNION ALL SELECT %1NULL, whole, COUNT(*), 0, 0, 0, 0, 0, NULL, NULL, "
                          "TRUE FROM (SELECT %2 AS whole FROM boards WHERE outcome = 'success' "
                          "AND (%3)) AS passed GROUP BY whole")
        .arg(QStringLiteral("NULL, ").repeated(query.by.size()), wholeSeconds(m_dialect),
             where.sql);
}
