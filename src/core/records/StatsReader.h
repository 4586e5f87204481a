#pragma once

#include "records/LedgerStats.h"
#include "records/SqlSupport.h"

// Counts the ledger's figures in the database, so a million attempts are never loaded: one pass
// numbers each board's attempts and sums them by group and cause, the skips beside them. Throws
// Failure with the database's reason.
class StatsReader {
public:
    StatsReader(const QSqlDatabase& db, SqlDialect dialect);

    LedgerStats stats(const StatsQuery& query) const;
    // The passed attempts' durations in `bins` bins from zero to the longest.
    DurationHistogram durations(const LedgerFilter& filter, int bins) const;

private:
    using Groups = QMap<QStringList, StatsGroup>;
    void countAttempts(const StatsQuery& query, Groups& groups) const;
    QStringList keyColumns(const StatsQuery& query) const;
    QString keyTexts(const StatsQuery& query) const;

    QSqlDatabase m_db;
    SqlDialect m_dialect;
};
