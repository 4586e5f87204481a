#pragma once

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
// A board is its MAC. It belongs to the group of its first attempt in the selection, so the
// groups' boards add up to the total's; its later attempts count as attempts where they ran.
// Attempts without a MAC are counted apart and never as boards. Skipped attempts flashed
// nothing: they count only as skipped.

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

struct StatsGroup {
    // One per dimension of the query, in its order; an empty text where the column is null.
    // A day reads "2026-03-01", an hour "2026-03-01 08:00" (UTC).
    QStringList keys;
    int boards = 0;      // MACs first attempted in this group
    int attempts = 0;    // attempts that flashed or tried to, with a MAC or not
    int withoutMac = 0;  // of those attempts, the ones that read no MAC
    int passed = 0;      // of the boards, those with a successful attempt in the selection
    int failed = 0;      // of the boards, those without one
    int firstPassed = 0; // of the boards, those whose first attempt passed
    int skipped = 0;
    QDateTime firstStart; // of the attempts (skips aside); invalid without attempts
    QDateTime lastEnd;
    QMap<QString, int> failuresByCause; // failed attempts by cause code, or "failed at rom" for
                                        // a row written before causes were kept

    // Boards whose first attempt passed, as a share of the boards; nothing without boards.
    std::optional<double> firstPassYield() const;
    // Boards over the time from the first start to the last end; nothing over no time.
    std::optional<double> boardsPerHour() const;
    // Adds another group's figures: counts and causes summed, the time span widened.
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
};

// The groups of `fine` summed over the dimensions not kept: `keep` holds indexes into the
// dimensions `fine` was grouped by, in the order the new keys take. So one query grouped by
// station, lot and hour gives the figures by station, by lot and by hour.
LedgerStats rolledUp(const LedgerStats& fine, const QList<int>& keep);
