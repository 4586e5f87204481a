#pragma once

#include "figures/LedgerStats.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QStringList>
#include <QVarLengthArray>
#include <string>

class SqlRow;

// Sums rows of figures by group and failure cause, and the passed attempts by whole seconds.
// A row reads the keys, then cause (null unless failed), whole seconds (null unless passed),
// attempts, attempts without a MAC, boards, boards passed, boards passed first, skips, first
// start and last end (ISO texts, which order as the times do; null for skips). A row summed by
// the database has one more column, true when the row counts passed attempts by whole seconds
// alone: their count in the attempts' column, keys and cause null.
// A group's texts are compared as bytes and made strings once each, however many rows share them.
class StatsTally {
public:
    explicit StatsTally(int keyCount);

    // One attempt: it counts in its group and, passed, in its whole seconds.
    void addAttempt(const SqlRow& row);
    // A group's figures (of one whole second when it has them), or the passed attempts of one
    // whole second alone, as the last column says.
    void addSummed(const SqlRow& row);
    // The groups ordered by their keys (none when there are no keys), their total, and the
    // durations in `durationBins` bins.
    LedgerStats result(int durationBins) const;

private:
    // The keys' texts and the cause's, by the number each was given; -1 for no cause.
    using Key = QVarLengthArray<int, 8>;
    struct Sums {
        int attempts = 0;
        int withoutMac = 0;
        int boards = 0;
        int passed = 0;
        int firstPassed = 0;
        int skipped = 0;
        std::string firstStart; // empty for none
        std::string lastEnd;
        void add(const SqlRow& row, int first);
        StatsGroup group() const;
    };

    void addFigures(const SqlRow& row);
    void addPassedSeconds(const SqlRow& row);
    // The number of that text, given now when it is new.
    int numberOf(QByteArrayView text);

    int m_keyCount;
    QHash<QByteArray, int> m_numbers;
    QStringList m_texts; // by number
    QHash<Key, Sums> m_sums;
    QMap<int, int> m_passedBySecond;
};
