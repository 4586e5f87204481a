#pragma once

#include "figures/LedgerSelection.h"
#include "figures/LedgerStats.h"
#include "sql/SqlSupport.h"

// Counts the ledger's figures in one scan: the database classifies each attempt (its board's
// first or not, passed, its cause), then sums them by group and cause, or, on SQLite, hands them
// over one by one to be summed here. PostgreSQL counts the durations over the whole ledger in a
// second scan of the same statement. Throws Failure with the database's reason.
class StatsReader {
public:
    StatsReader(const QSqlDatabase& db, SqlDialect dialect);

    // With `durationBins`, the passed attempts' durations from the same scan.
    LedgerStats stats(const StatsQuery& query) const;

private:
    // How the passed attempts' whole seconds are counted for the durations.
    enum class Seconds { Uncounted, WithGroups, InOwnScan };
    Seconds secondsCounting(const StatsQuery& query) const;
    // A figure counted, and the condition an attempt counts in it on.
    struct Figure {
        QString condition;
        const char* name;
    };
    static QList<Figure> figures(const LedgerSelection::Condition& where);
    QString tried(const StatsQuery& query, const LedgerSelection::Condition& where,
                  bool withSeconds) const;
    static QString classified(const StatsQuery& query, const LedgerSelection::Condition& where);
    QString perAttempt(const StatsQuery& query) const;
    QString perGroup(const StatsQuery& query, const LedgerSelection::Condition& where,
                     bool withSeconds) const;
    QString passedBySecond(const StatsQuery& query, const LedgerSelection::Condition& where) const;
    LedgerStats tallied(const QString& sql, const QVariantList& values,
                        const StatsQuery& query) const;
    QStringList keyColumns(const StatsQuery& query) const;
    QString keyTexts(const StatsQuery& query) const;

    QSqlDatabase m_db;
    SqlDialect m_dialect;
};
