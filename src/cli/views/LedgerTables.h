#pragma once

#include "board/BoardRecord.h"
#include "figures/LedgerStats.h"

#include <QList>
#include <QString>

// What `ledger stats` and `ledger show` print: the ledger's figures and a board's attempts as
// tables for a terminal.
namespace LedgerTables {
// The figures per group and in all, a note on attempts without a MAC, and the failures by cause.
QString stats(const StatsQuery& query, const LedgerStats& stats);
// One line per attempt, in the order given.
QString attempts(const QList<BoardRecord>& attempts);
} // namespace LedgerTables
