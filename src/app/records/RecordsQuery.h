#pragma once

#include "figures/LedgerStats.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What a supervisor asks of the ledger: which ledger, which attempts (started from `since` up to
// before `until`; an invalid end leaves that side open) and how to split them.
struct RecordsQuery {
    enum class Grouping { Station, Port, Lot, Operator, Image, Day, Hour };

    QString ledger; // a ledger URL, as the station's
    QDateTime since;
    QDateTime until;
    Grouping by = Grouping::Station;
};

// Boards that passed in one span of time (UTC, as the ledger counts): an hour, or a day over a
// long range.
struct RecordsPeriod {
    QDateTime start;
    int passed = 0;
};

// The answer: the figures of each group and of the whole range, and the passed boards over time.
struct RecordsBreakdown {
    QList<StatsGroup> groups; // by key, one key each
    StatsGroup total;
    QList<RecordsPeriod> periods; // every period from the first to the last, empty ones too
    bool periodsAreDays = false;
};
