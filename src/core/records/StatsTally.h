#pragma once

#include "records/LedgerStats.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QSqlQuery;

// Sums rows of figures by group and failure cause, and the passed attempts by whole seconds.
// A row is one attempt or a group of them summed by the database; either way it reads the keys,
// then cause (null unless failed), whole seconds (null unless passed), attempts, attempts
// without a MAC, boards, boards passed, boards passed first, skips, first start and last end
// (ISO texts, which order as the times do; null for skips).
class StatsTally {
public:
    explicit StatsTally(int keyCount);

    void add(const QSqlQuery& row);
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

    int m_keyCount;
    QHash<Key, Sums> m_sums;
    QMap<int, int> m_passedBySecond;
};
