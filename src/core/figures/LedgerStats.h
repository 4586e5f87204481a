#pragma once

#include "figures/Figures.h"
#include "figures/StationRunRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>
#include <optional>

// How the line did, counted by the database. To use it, fill a StatsQuery and ask the ledger:
//
//     StatsQuery query;
//     query.filter.since = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
//     query.filter.lot = QStringLiteral("L-0042");
//     query.by = {StatsDimension::Station, StatsDimension::Hour};
//     const LedgerStats stats = Ledger(url).stats(query);
//     for (const StatsGroup& group : stats.groups) // group.keys: {station, hour}
//         ...
//     stats.total; // the whole selection, whatever the grouping
//
// Everything is a plain value; a Ledger belongs to the thread that made it, so a window asks on
// a thread of its own and hands the result over.
//
// The figures are those of Figures, each defined there once. A board belongs to the group of its
// first attempt in the selection, so the groups' boards add up to the total's; its later attempts
// count as attempts where they ran. The running time is that of the stations' runs the ledger
// keeps (StationRuns) within the selection and the group.

enum class StatsDimension { Station, Port, Lot, Operator, Image, Adapter, Day, Hour };

// "station", "port", "lot", "operator", "image", "adapter", "day", "hour".
QString dimensionName(StatsDimension dimension);
std::optional<StatsDimension> dimensionFromName(const QString& name);
QStringList dimensionNames();

// Which attempts count. An empty text or an invalid time leaves that filter out.
struct LedgerFilter {
    QDateTime since; // attempts started at or after
    QDateTime until; // attempts started before
    QString lot;
    QString station;
    QString image; // its path, its file name, or its SHA-256 or the start of it

    bool selectsAll() const {
        return !since.isValid() && !until.isValid() && lot.isEmpty() && station.isEmpty() &&
               image.isEmpty();
    }
};

struct StatsQuery {
    LedgerFilter filter;
    QList<StatsDimension> by; // nested in this order; empty for the whole selection only
    int durationBins = 0;     // above zero: the passed attempts' durations too, in that many bins
};

// A group's figures (Figures), and what the ledger knows beside them.
struct StatsGroup : Figures {
    // One per dimension of the query, in its order; an empty text where the column is null.
    // A day reads "2026-03-01", an hour "2026-03-01 08:00" (UTC).
    QStringList keys;
    int withoutMac = 0;   // attempts that read no MAC
    QDateTime firstStart; // of the attempts (skips aside); invalid without attempts
    QDateTime lastEnd;
    QMap<QString, int> failuresByCause; // failed attempts by cause code, or "failed at rom" for
                                        // a row written before causes were kept

    // Adds another group's figures: counts, causes and running time summed, the span widened.
    void add(const StatsGroup& part);
};

// How long the boards that passed took, in equal bins from zero.
struct DurationHistogram {
    double binSeconds = 0;
    QList<int> counts; // counts[i]: passed attempts of i * binSeconds up to (i + 1) * binSeconds
};

struct LedgerStats {
    QList<StatsGroup> groups; // ordered by their keys; empty without grouping
    StatsGroup total;
    DurationHistogram durations; // with StatsQuery::durationBins only
    // What the running time was counted from: the query's filter and grouping, and the runs.
    LedgerFilter filter;
    QList<StatsDimension> by;
    QList<StationRunRecord> runs;
};

// The seconds of `runs` within the filter's period and, for a group of a query grouped `by`,
// within the group: its station, lot, operator and image, its hour or day. A port or an adapter
// runs as long as its station.
double runningSeconds(const QList<StationRunRecord>& runs, const LedgerFilter& filter,
                      const QList<StatsDimension>& by, const QStringList& keys);
// Each group's running time and the total's, from the stats' runs.
void countRunningTime(LedgerStats& stats);

// The groups of `fine` summed over the dimensions not kept: `keep` holds indexes into the
// dimensions `fine` was grouped by, in the order the new keys take. So one query grouped by
// station, lot and hour gives the figures by station, by lot and by hour.
LedgerStats rolledUp(const LedgerStats& fine, const QList<int>& keep);
