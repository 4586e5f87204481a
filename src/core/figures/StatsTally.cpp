#include "figures/StatsTally.h"

#include "sql/SqlRow.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace {
constexpr int kNoCause = -1;

QDateTime timeOf(const std::string& text) {
    return text.empty()
               ? QDateTime()
               : QDateTime::fromString(QString::fromLatin1(text.data(), qsizetype(text.size())),
                                       Qt::ISODateWithMs);
}

std::string_view viewOf(QByteArrayView text) {
    return {text.data(), size_t(text.size())};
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

StatsTally::StatsTally(int keyCount)
    : m_keyCount(keyCount) {}

void StatsTally::addAttempt(const SqlRow& row) {
    addFigures(row);
    addPassedSeconds(row);
}

void StatsTally::addSummed(const SqlRow& row) {
    // After the keys: cause, whole seconds, six figures, first start and last end.
    if (row.integer(m_keyCount + 10) != 0)
        addPassedSeconds(row);
    else
        addAttempt(row);
}

int StatsTally::numberOf(QByteArrayView text) {
    // Looked up in place: a copy only for a text not seen before.
    const auto found = m_numbers.constFind(QByteArray::fromRawData(text.data(), text.size()));
    if (found != m_numbers.cend())
        return found.value();
    const int number = int(m_texts.size());
    m_numbers.insert(text.toByteArray(), number);
    m_texts << QString::fromUtf8(text);
    return number;
}

void StatsTally::addFigures(const SqlRow& row) {
    Key key;
    for (int i = 0; i < m_keyCount; ++i)
        key.append(numberOf(row.text(i)));
    key.append(row.isNull(m_keyCount) ? kNoCause : numberOf(row.text(m_keyCount)));
    m_sums[key].add(row, m_keyCount + 2);
}

// The whole seconds, when passed, and the attempts that took them.
void StatsTally::addPassedSeconds(const SqlRow& row) {
    if (!row.isNull(m_keyCount + 1))
        m_passedBySecond[int(row.integer(m_keyCount + 1))] += int(row.integer(m_keyCount + 2));
}

void StatsTally::Sums::add(const SqlRow& row, int first) {
    attempts += int(row.integer(first));
    withoutMac += int(row.integer(first + 1));
    boards += int(row.integer(first + 2));
    passed += int(row.integer(first + 3));
    firstPassed += int(row.integer(first + 4));
    skipped += int(row.integer(first + 5));
    // Kept in place: a group's earliest start and latest end change on most of its rows.
    if (!row.isNull(first + 6)) {
        const std::string_view start = viewOf(row.text(first + 6));
        if (firstStart.empty() || start < firstStart)
            firstStart.assign(start);
    }
    if (!row.isNull(first + 7)) {
        const std::string_view end = viewOf(row.text(first + 7));
        if (lastEnd.empty() || end > lastEnd)
            lastEnd.assign(end);
    }
}

StatsGroup StatsTally::Sums::group() const {
    StatsGroup part;
    part.attempts = attempts;
    part.withoutMac = withoutMac;
    part.boards = boards;
    part.passed = passed;
    part.firstPassed = firstPassed;
    part.skipped = skipped;
    part.firstStart = timeOf(firstStart);
    part.lastEnd = timeOf(lastEnd);
    return part;
}

LedgerStats StatsTally::result(int durationBins) const {
    QMap<QStringList, StatsGroup> groups;
    for (auto it = m_sums.cbegin(); it != m_sums.cend(); ++it) {
        const Key& key = it.key();
        QStringList keys;
        for (int i = 0; i < m_keyCount; ++i)
            keys << m_texts.at(key.at(i));
        StatsGroup part = it.value().group();
        if (key.at(m_keyCount) != kNoCause)
            part.failuresByCause.insert(m_texts.at(key.at(m_keyCount)), part.attempts);
        StatsGroup& group = groups[keys];
        group.keys = keys;
        group.add(part);
    }
    LedgerStats result;
    for (StatsGroup& group : groups) {
        group.failed = group.boards - group.passed;
        result.total.add(group);
    }
    if (m_keyCount > 0)
        result.groups = groups.values();
    result.durations = histogramOf(m_passedBySecond, durationBins);
    return result;
}
