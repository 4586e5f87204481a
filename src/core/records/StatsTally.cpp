/*
 * Adds up query rows into running sums and turns them into the ledger's statistics. Rows come in
 * through addAttempt or addSummed, which feed two stores: figures in a hash by group keys and
 * cause, and passed attempts in a map sorted by whole seconds. Once the rows are in, result folds
 * the causes of each group together, derives its failed boards, adds up the total and puts the
 * seconds in bins.
 */
#include "records/StatsTally.h"

#include <QDateTime>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace {
QDateTime timeOf(const QString& text) {
    return text.isNull() ? QDateTime() : QDateTime::fromString(text, Qt::ISODateWithMs);
}

// Whole seconds counted by the database, put in bins here, however long the longest.
DurationHistogram histogramOf(const QMap<int, int>& bySecond, int bins) {
    DurationHistogram histogram;
    if (bySecond.isEmpty() || bins < 1)
        return histogram;
    // No bin narrower than a second; as wide as it takes for the longest to fall in the last.
    bins = std::min(bins, bySecond.lastKey() + 1);
    // With 40 s as the longest and 20 bins asked for, a bin is 2 s wide; with 5 s as the longest
    // there are only 6 bins of 1 s.
    histogram.binSeconds = std::max(1.0, std::ceil(double(bySecond.lastKey()) / bins));
    histogram.counts = QList<int>(bins, 0);
    for (auto it = bySecond.cbegin(); it != bySecond.cend(); ++it) {
        // 40 s in bins of 2 s gives index 20, one past the end, so the clamp counts it in bin 19.
        const int bin = std::clamp(int(it.key() / histogram.binSeconds), 0, bins - 1);
        histogram.counts[bin] += it.value();
    }
    return histogram;
}
} // namespace

// The failure flag is compared beside the cause because QString holds a null and an empty text to
// be equal: a failure with an empty cause must not merge with rows that did not fail.
bool StatsTally::Key::operator==(const Key& other) const {
    return failure == other.failure && cause == other.cause && keys == other.keys;
}

size_t qHash(const StatsTally::Key& key, size_t seed) {
    return qHashMulti(seed, key.keys, key.cause, key.failure);
}

StatsTally::StatsTally(int keyCount)
    : m_keyCount(keyCount) {}

// One attempt, or the attempts of one group, cause and whole seconds.
void StatsTally::addAttempt(const QSqlQuery& row) {
    addFigures(row);
    addPassedSeconds(row);
}

void StatsTally::addSummed(const QSqlQuery& row) {
    // After the keys: cause, whole seconds, six figures, first start and last end.
    if (row.value(m_keyCount + 10).toBool())
        addPassedSeconds(row);
    else
        addAttempt(row);
}

// With two keys, the cause is column 2, the whole seconds column 3, and the figures start at
// column 4.
void StatsTally::addFigures(const QSqlQuery& row) {
    Key key;
    for (int i = 0; i < m_keyCount; ++i)
        key.keys << row.value(i).toString();
    key.failure = !row.isNull(m_keyCount);
    if (key.failure)
        key.cause = row.value(m_keyCount).toString();
    m_sums[key].add(row, m_keyCount + 2);
}

// The whole seconds, when passed, and the attempts that took them.
void StatsTally::addPassedSeconds(const QSqlQuery& row) {
    if (!row.isNull(m_keyCount + 1))
        m_passedBySecond[row.value(m_keyCount + 1).toInt()] += row.value(m_keyCount + 2).toInt();
}

void StatsTally::Sums::add(const QSqlQuery& row, int first) {
    attempts += row.value(first).toInt();
    withoutMac += row.value(first + 1).toInt();
    boards += row.value(first + 2).toInt();
    passed += row.value(first + 3).toInt();
    firstPassed += row.value(first + 4).toInt();
    skipped += row.value(first + 5).toInt();
    const QString start = row.value(first + 6).toString();
    // Both sides are tested for null because a null text sorts before the others: a skip's null
    // would replace a real start, and no start could replace the first null.
    if (!start.isNull() && (firstStart.isNull() || start < firstStart))
        firstStart = start;
    const QString end = row.value(first + 7).toString();
    if (!end.isNull() && (lastEnd.isNull() || end > lastEnd))
        lastEnd = end;
}

StatsGroup StatsTally::Sums::group(const Key& key) const {
    StatsGroup part;
    part.keys = key.keys;
    part.attempts = attempts;
    part.withoutMac = withoutMac;
    part.boards = boards;
    part.passed = passed;
    part.firstPassed = firstPassed;
    part.skipped = skipped;
    part.firstStart = timeOf(firstStart);
    part.lastEnd = timeOf(lastEnd);
    if (key.failure)
        part.failuresByCause.insert(key.cause, attempts);
    return part;
}

LedgerStats StatsTally::result(int durationBins) const {
    QMap<QStringList, StatsGroup> groups;
    for (auto it = m_sums.cbegin(); it != m_sums.cend(); ++it) {
        // A group has one entry per cause and another for its rows without a failure; they meet
        // here under the same keys.
        StatsGroup& group = groups[it.key().keys];
        group.keys = it.key().keys;
        group.add(it.value().group(it.key()));
    }
    LedgerStats result;
    for (StatsGroup& group : groups) {
        // Taken after the merge, since one entry holds only part of the group's boards and passes.
        group.failed = group.boards - group.passed;
        result.total.add(group);
    }
    if (m_keyCount > 0)
        result.groups = groups.values();
    result.durations = histogramOf(m_passedBySecond, durationBins);
    return result;
}
