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
    Groups groups;
    countAttempts(query, groups);
    LedgerStats result;
    for (StatsGroup& group : groups) {
        group.failed = group.boards - group.passed;
        result.total.add(group);
    }
    if (!query.by.isEmpty())
        result.groups = groups.values();
    return result;
}

void StatsReader::countAttempts(const StatsQuery& query, Groups& groups) const {
    const LedgerSelection::Condition where = LedgerSelection::where(query.filter, m_dialect);
    const int keyCount = int(query.by.size());
    // One scan, skips included: a second query for them would read the table again, on SQLite
    // through a key's index, one random row read per attempt. A board is its first attempt in
    // the selection, and it passed when that attempt did or a later success is found through
    // the board index (only for the few boards whose first attempt failed: cheaper than a
    // second window over every attempt). Attempts without a MAC share no board. The failures'
    // causes split the groups, summed up again below.
    const QString failureCause =
        QStringLiteral("CASE WHEN outcome IN ('success', 'skipped') THEN NULL ELSE %1 END AS "
                       "cause_text")
            .arg(LedgerSelection::causeExpression());
    const QString laterSuccess =
        QStringLiteral("EXISTS (SELECT 1 FROM boards WHERE mac = tried.mac AND outcome = "
                       "'success' AND %1)")
            .arg(where.sql);
    const QString firstTry = QStringLiteral("mac IS NOT NULL AND nth = 1 AND outcome <> 'skipped'");
    const QString tried =
        QStringLiteral("WITH tried AS (SELECT %1mac, outcome, started_at, ended_at, cause_text, "
                       "%2 AS nth FROM (SELECT %3 FROM %4 WHERE %5) AS chosen) ")
            .arg(selectedKeys(keyCount), attemptNumber(query.filter),
                 (keyColumns(query) + QStringList{"id", "mac", "outcome", "started_at", "ended_at",
                                                  FirstAttempts::column(), failureCause})
                     .join(QStringLiteral(", ")),
                 attemptsSource(query.filter, m_dialect), where.sql);
    const QString counted =
        QStringLiteral(
            "SELECT %1cause_text, SUM(CASE WHEN outcome <> 'skipped' THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN mac IS NULL AND outcome <> 'skipped' THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN %2 THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN %2 AND (outcome = 'success' OR %3) THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN %2 AND outcome = 'success' THEN 1 ELSE 0 END), "
            "SUM(CASE WHEN outcome = 'skipped' THEN 1 ELSE 0 END), %4, %5 FROM tried%6")
            .arg(keyTexts(query), firstTry, laterSuccess,
                 LedgerSelection::timestampText(
                     QStringLiteral("MIN(%1)").arg(ofAttempts("started_at")), m_dialect),
                 LedgerSelection::timestampText(
                     QStringLiteral("MAX(%1)").arg(ofAttempts("ended_at")), m_dialect),
                 groupBy(keyCount, QStringLiteral("cause_text")));
    const QString sql = tried + counted;
    // The selection's values twice: for the attempts and for the later successes.
    QSqlQuery rows = runSql(m_db, sql, where.values + where.values);
    while (rows.next()) {
        StatsGroup part;
        part.attempts = rows.value(keyCount + 1).toInt();
        part.skipped = rows.value(keyCount + 6).toInt();
        if (part.attempts == 0 && part.skipped == 0)
            continue; // nothing selected at all: an aggregate over nothing
        part.withoutMac = rows.value(keyCount + 2).toInt();
        part.boards = rows.value(keyCount + 3).toInt();
        part.passed = rows.value(keyCount + 4).toInt();
        part.firstPassed = rows.value(keyCount + 5).toInt();
        part.firstStart = readTime(rows.value(keyCount + 7));
        part.lastEnd = readTime(rows.value(keyCount + 8));
        if (!rows.isNull(keyCount))
            part.failuresByCause.insert(rows.value(keyCount).toString(), part.attempts);
        groupAt(groups, readKeys(rows, keyCount)).add(part);
    }
}

// Whole seconds counted by the database, put in bins here: one pass, however long the longest.
DurationHistogram StatsReader::durations(const LedgerFilter& filter, int bins) const {
    const LedgerSelection::Condition where = LedgerSelection::where(filter, m_dialect);
    QSqlQuery counted =
        runSql(m_db,
               QStringLiteral("SELECT %1 AS whole, COUNT(*) FROM boards WHERE %2 AND outcome = "
                              "'success' GROUP BY whole")
                   .arg(wholeSeconds(m_dialect), where.sql),
               where.values);
    QMap<int, int> bySecond;
    while (counted.next())
        bySecond.insert(counted.value(0).toInt(), counted.value(1).toInt());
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
