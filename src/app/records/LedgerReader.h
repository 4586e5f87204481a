#pragma once

#include "records/RecordsQuery.h"

// The records view's one way into the ledger, for whichever thread calls it (each call opens
// its own connection). It counts with the ledger's own statistics per group.
class LedgerReader {
public:
    // Throws Failure naming the ledger and what went wrong; a missing SQLite file is one, never
    // created by looking.
    static RecordsBreakdown read(const RecordsQuery& query);
    // The key an attempt falls under; empty when it has none (no lot, no operator).
    static QString groupKey(const BoardRecord& attempt, RecordsQuery::Grouping by);
};
