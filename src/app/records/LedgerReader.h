#pragma once

#include "records/RecordsQuery.h"

// The records view's one way into the ledger, for whichever thread calls it (each call opens
// its own connection). The database counts; this only asks and sorts the answer.
class LedgerReader {
public:
    // Throws Failure naming the ledger and what went wrong; a missing SQLite file is one, never
    // created by looking.
    static RecordsBreakdown read(const RecordsQuery& query);
};
