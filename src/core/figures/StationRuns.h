#pragma once

#include "figures/LedgerStats.h"
#include "sql/SqlSupport.h"

#include <QList>

// The ledger's `runs`, in either dialect. Throws Failure with the database's reason.
namespace StationRuns {
void createTable(const QSqlDatabase& db, SqlDialect dialect);
// Once per run key: false when the run was there already.
bool write(const QSqlDatabase& db, SqlDialect dialect, const StationRunRecord& run);
// The runs of the filter's stations, lots and image, whenever they ran.
QList<StationRunRecord> matching(const QSqlDatabase& db, SqlDialect dialect,
                                 const LedgerFilter& filter);
} // namespace StationRuns
