#pragma once

#include "records/BoardRecord.h"

#include <QList>
#include <QMap>
#include <optional>

enum class StatsGrouping { None, Station, Port };

// How one station, one port or the whole line did. A board is its MAC (an attempt without one
// counts as a board of its own); skipped attempts flashed nothing and count apart.
struct StatsGroup {
    QString key; // station or port; empty for the whole line
    int boards = 0;
    int attempts = 0;
    int passed = 0; // boards with a successful attempt
    int failed = 0; // boards without one
    int firstPassed = 0;
    int skipped = 0;
    QDateTime firstStart;
    QDateTime lastEnd;
    QMap<QString, int> failuresByCause; // failed attempts by BoardRecord::failureCause()

    // Boards whose first attempt passed, as a share of the boards; nothing without boards.
    std::optional<double> firstPassYield() const;
    // Boards over the time from the first start to the last end; nothing over no time.
    std::optional<double> boardsPerHour() const;
};

struct LedgerStats {
    QList<StatsGroup> groups; // by key; empty without grouping
    StatsGroup total;
};

// The attempts in the order they started.
LedgerStats computeStats(const QList<BoardRecord>& attempts, StatsGrouping by);
