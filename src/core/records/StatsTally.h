#pragma once

#include "records/LedgerStats.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QSqlQuery;

// Sums rows of figures by group and failure cause, and the passed attempts by whole seconds.
// A row reads the keys, then cause (null unless failed), whole seconds (null unless passed),
// attempts, attempts without a MAC, boards, boards passed, boards passed first, skips, first
// start and last end (ISO texts, which order as the times do; null for skips). A row summed by
// the database has one more column, true when the row counts passed attempts by whole seconds
// alone: their count in the attempts' column, keys and cause null.
class StatsTally {
public:
    explicit StatsTally(int keyCount);

    // One attempt: it counts in its group and, passed, in its whole seconds.
    void addAttempt(const QSqlQuery& row);
    // A group's figures (of one whole second when it has them), or the passed attempts of one
    // whole second alone, as the last column says.
    void addSummed(const QSqlQuery& row);
    // The groups ordered by their keys (none when there are no keys), their total, and the
    // durations in `durationBins` bins.
    LedgerStats result(int durationBins) const;

private:
    struct Key {
        QStringList keys;
        QString cause;
        bool failure = false;
        bool operator==(const Key& other) const;
    };
    struct Sums {
        int attempts = 0;
        int withoutMac = 0;
        int boards = 0;
        int passed = 0;
        int firstPassed = 0;
        int skipped = 0;
        QString firstStart;
        QString lastEnd;
        void add(const QSqlQuery& row, int first);
        StatsGroup group(const Key& key) const;
    };
    friend size_t qHash(const Key& key, size_t seed);

    void addFigures(const QSqlQuery& row);
    void addPassedSeconds(const QSqlQuery& row);

    int m_keyCount;
    QHash<Key, Sums> m_sums;
    QMap<int, int> m_passedBySecond;
};
