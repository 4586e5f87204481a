#pragma once

#include "records/LedgerSelection.h"
#include "records/LedgerStats.h"
#include "records/SqlSupport.h"

// Counts the ledger's figures in the database, so a million attempts are never loaded: one pass
// numbers each board's attempts and sums them by group and cause, the skips beside them. Throws
// Failure with the database's reason.
class StatsReader {
public:
    StatsReader(const QSqlDatabase& db, SqlDialect dialect);

    // With `durationBins`, the passed attempts' durations from the same scan.
    LedgerStats stats(const StatsQuery& query) const;

private:
    using Groups = QMap<QStringList, StatsGroup>;
    QString fineGroups(const StatsQuery& query, const LedgerSelection::Condition& where) const;
    QString counted(const StatsQuery& query) const;
    QStringList keyColumns(const StatsQuery& query) const;
    QString keyTexts(const StatsQuery& query) const;

    QSqlDatabase m_db;
    SqlDialect m_dialect;
};
