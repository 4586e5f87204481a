#include "records/StatsReader.h"

#include "records/FirstAttempts.h"
#include "records/LedgerSelection.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {
QDateTime readTime(const QVariant& value) {
    return value.isNull() ? QDateTime()
                          : QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QStringList readKeys(const QSqlQuery& query, int count) {
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << query.value(i).toString();
    return keys;
}

// "k0, k1" for the grouped columns; the caller adds its own after.
QString groupBy(int keyCount, const QString& more = {}) {
    QStringList names;
    for (int i = 0; i < keyCount; ++i)
        names << QStringLiteral("k%1").arg(i);
    if (!more.isEmpty())
        names << more;
    return names.isEmpty() ? QString() : QStringLiteral(" GROUP BY ") + names.join(", ");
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

// SQLite would walk a key's index to spare the grouping its sort, reading the whole table in
// the index's order instead of the table's: slower than the sort it spares.
QString attemptsSource(const LedgerFilter& filter, SqlDialect dialect) {
    return filter.selectsAll() && dialect == SqlDialect::Sqlite
               ? QStringLiteral("boards NOT INDEXED")
               : QStringLiteral("boards");
}

// A column's value on attempts that flashed or tried to, null on skips.
QString ofAttempts(const char* column) {
    return QStringLiteral("CASE WHEN outcome <> 'skipped' THEN %1 END").arg(QLatin1String(column));
}

StatsGroup& groupAt(QMap<QStringList, StatsGroup>& groups, const QStringList& keys) {
    StatsGroup& group = groups[keys];
    group.keys = keys;
    return group;
}

// One row of the figures by group and cause.
StatsGroup groupPart(const QSqlQuery& row, int keyCount) {
    StatsGroup part;
    part.attempts = row.value(keyCount + 1).toInt();
    part.withoutMac = row.value(keyCount + 2).toInt();
    part.boards = row.value(keyCount + 3).toInt();
    part.passed = row.value(keyCount + 4).toInt();
    part.firstPassed = row.value(keyCount + 5).toInt();
    part.skipped = row.value(keyCount + 6).toInt();
    part.firstStart = readTime(row.value(keyCount + 7));
    part.lastEnd = readTime(row.value(keyCount + 8));
    if (!row.isNull(keyCount))
        part.failuresByCause.insert(row.value(keyCount).toString(), part.attempts);
    return part;
}

// Whole seconds counted by the database, put in bins here, however long the longest.
DurationHistogram histogramOf(const QMap<int, int>& bySecond, int bins) {
    DurationHistogram histogram;
    if (bySecond.isEmpty() || bins < 1)
        return histogram;
    // No bin narrower than a second; as wide as it takes for the longest to fall in the last.
    bins = std::min(bins, bySecond.lastKey() + 1);
    histogram.binSeconds = std::max(1.0, std::ceil(double(bySecond.lastKey()) / bins));
    histogram.counts = QList<int>(bins, 0);
    for (auto it = bySecond.cbegin(); it != bySecond.cend(); ++it) {
        const int bin = std::clamp(int(it.key() / histogram.binSeconds), 0, bins - 1);
        histogram.counts[bin] += it.value();
    }
    return histogram;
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

// "text0, text1, " for the grouped keys, each made text once per group.
QString StatsReader::keyTexts(const StatsQuery& query) const {
    QString text;
    for (int i = 0; i < query.by.size(); ++i)
        text += LedgerSelection::keyText(query.by.at(i), m_dialect, QStringLiteral("k%1").arg(i)) +
                QStringLiteral(", ");
    return text;
}

LedgerStats StatsReader::stats(const StatsQuery& query) const {
    const LedgerSelection::Condition where = LedgerSelection::where(query.filter, m_dialect);
    const int keyCount = int(query.by.size());
    QString sql = fineGroups(query, where) + counted(query);
    if (query.durationBins > 0)
        sql +=
            QStringLiteral(" UNION ALL SELECT %1NULL, SUM(attempts), 0, 0, 0, 0, 0, NULL, NULL, "
                           "CAST(whole AS TEXT) FROM fine WHERE whole IS NOT NULL GROUP BY whole")
                .arg(QStringLiteral("NULL, ").repeated(keyCount));
    // The selection's values twice: for the attempts and for the later successes.
    QSqlQuery rows = runSql(m_db, sql, where.values + where.values);
    Groups groups;
    QMap<int, int> passedBySecond;
    while (rows.next()) {
        if (!rows.isNull(keyCount + 9))
            passedBySecond.insert(rows.value(keyCount + 9).toInt(),
                                  rows.value(keyCount + 1).toInt());
        else
            groupAt(groups, readKeys(rows, keyCount)).add(groupPart(rows, keyCount));
    }
    LedgerStats result;
    for (StatsGroup& group : groups) {
        group.failed = group.boards - group.passed;
        result.total.add(group);
    }
    if (!query.by.isEmpty())
        result.groups = groups.values();
    result.durations = histogramOf(passedBySecond, query.durationBins);
    return result;
}

// The attempts selected, then summed by group, cause and (for the durations) the whole seconds
// a passed attempt took, in one scan; skips included: a second query for them would read the
// table again, on SQLite through a key's index, one random row read per attempt. A board is
// its first attempt in the selection, and it passed when that attempt did or a later success
// is found through the board index (only for the few boards whose first attempt failed:
// cheaper than a second window over every attempt). Attempts without a MAC share no board.
QString StatsReader::fineGroups(const StatsQuery& query,
                                const LedgerSelection::Condition& where) const {
    const int keyCount = int(query.by.size());
    const QString failureCause =
        QStringLiteral("CASE WHEN outcome IN ('success', 'skipped') THEN NULL ELSE %1 END AS "
                       "cause_text")
            .arg(LedgerSelection::causeExpression());
    const QString whole = query.durationBins > 0
                              ? QStringLiteral("CASE WHEN outcome = 'success' THEN %1 END AS whole")
                                    .arg(wholeSeconds(m_dialect))
                              : QStringLiteral("NULL AS whole");
    const QString laterSuccess =
        QStringLiteral("EXISTS (SELECT 1 FROM boards WHERE mac = tried.mac AND outcome = "
                       "'success' AND %1)")
            .arg(where.sql);
    const QString firstTry = QStringLiteral("mac IS NOT NULL AND nth = 1 AND outcome <> 'skipped'");
    const QString tried =
        QStringLiteral("WITH tried AS (SELECT %1mac, outcome, started_at, ended_at, cause_text, "
                       "whole, %2 AS nth FROM (SELECT %3 FROM %4 WHERE %5) AS chosen), ")
            .arg(selectedKeys(keyCount), attemptNumber(query.filter),
                 (keyColumns(query) + QStringList{"id", "mac", "outcome", "started_at", "ended_at",
                                                  FirstAttempts::column(), failureCause, whole})
                     .join(QStringLiteral(", ")),
                 attemptsSource(query.filter, m_dialect), where.sql);
    return tried +
           QStringLiteral(
               "fine AS (SELECT %1cause_text, whole, "
               "SUM(CASE WHEN outcome <> 'skipped' THEN 1 ELSE 0 END) AS attempts, "
               "SUM(CASE WHEN mac IS NULL AND outcome <> 'skipped' THEN 1 ELSE 0 END) AS "
               "without_mac, SUM(CASE WHEN %2 THEN 1 ELSE 0 END) AS boards, "
               "SUM(CASE WHEN %2 AND (outcome = 'success' OR %3) THEN 1 ELSE 0 END) AS passed, "
               "SUM(CASE WHEN %2 AND outcome = 'success' THEN 1 ELSE 0 END) AS first_passed, "
               "SUM(CASE WHEN outcome = 'skipped' THEN 1 ELSE 0 END) AS skipped, "
               "MIN(%4) AS first_start, MAX(%5) AS last_end FROM tried%6) ")
               .arg(selectedKeys(keyCount), firstTry, laterSuccess, ofAttempts("started_at"),
                    ofAttempts("ended_at"), groupBy(keyCount, QStringLiteral("cause_text, whole")));
}

// The fine groups summed by group and cause, each key made text once per group.
QString StatsReader::counted(const StatsQuery& query) const {
    return QStringLiteral("SELECT %1cause_text, SUM(attempts), SUM(without_mac), SUM(boards), "
                          "SUM(passed), SUM(first_passed), SUM(skipped), %2, %3, NULL FROM fine%4")
        .arg(keyTexts(query),
             LedgerSelection::timestampText(QStringLiteral("MIN(first_start)"), m_dialect),
             LedgerSelection::timestampText(QStringLiteral("MAX(last_end)"), m_dialect),
             groupBy(int(query.by.size()), QStringLiteral("cause_text")));
}
