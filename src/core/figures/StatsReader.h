#pragma once

#include "figures/LedgerSelection.h"
#include "figures/LedgerStats.h"
#include "sql/SqlSupport.h"

// Counts the ledger's figures in one scan: the database finds each board's standing (on its
// first attempt) and each attempt's cause, then sums them by group, cause and standing, or, on
// SQLite, hands them over one by one to be summed here; the figures are made of them by their
// one definition (Figures). PostgreSQL counts the durations over the whole ledger in a
// second scan of the same statement. Throws Failure with the database's reason.
class StatsReader {
public:
    StatsReader(const QSqlDatabase& db, SqlDialect dialect);

    // With `durationBins`, the passed attempts' durations from the same scan.
    LedgerStats stats(const StatsQuery& query) const;

private:
    LedgerStats counted(const StatsQuery& query) const;
    // How the passed attempts' whole seconds are counted for the durations.
    enum class Seconds { Uncounted, WithGroups, InOwnScan };
    Seconds secondsCounting(const StatsQuery& query) const;
    static QStringList attemptConditions();
    QString tried(const StatsQuery& query, const LedgerSelection::Condition& where,
                  bool withSeconds) const;
    QString perAttempt(const StatsQuery& query) const;
    QString perGroup(const StatsQuery& query, bool withSeconds) const;
    QString passedBySecond(const StatsQuery& query, const LedgerSelection::Condition& where) const;
    LedgerStats tallied(const QString& sql, const QVariantList& values,
                        const StatsQuery& query) const;
    QStringList keyColumns(const StatsQuery& query) const;
    QString keyTexts(const StatsQuery& query) const;

    QSqlDatabase m_db;
    SqlDialect m_dialect;
};
