/*
 * Maps grouping dimensions to their names and back through one table, and does the arithmetic on
 * groups already counted. Coarser groups are built from fine ones by repeated add(). Yield and
 * rate are worked out from the summed counts when asked, so merging groups never averages ratios.
 */
#include "figures/LedgerStats.h"

#include <array>
#include <utility>

namespace {
using Named = std::pair<StatsDimension, const char*>;
constexpr std::array<Named, 8> kNames{{
    {StatsDimension::Station, "station"},
    {StatsDimension::Port, "port"},
    {StatsDimension::Lot, "lot"},
    {StatsDimension::Operator, "operator"},
    {StatsDimension::Image, "image"},
    {StatsDimension::Adapter, "adapter"},
    {StatsDimension::Day, "day"},
    {StatsDimension::Hour, "hour"},
}};
} // namespace

QString dimensionName(StatsDimension dimension) {
    for (const Named& entry : kNames) {
        if (entry.first == dimension)
            return QString::fromLatin1(entry.second);
    }
    return {};
}

std::optional<StatsDimension> dimensionFromName(const QString& name) {
    for (const Named& entry : kNames) {
        if (name == QLatin1String(entry.second))
            return entry.first;
    }
    return std::nullopt;
}

QStringList dimensionNames() {
    QStringList names;
    for (const Named& entry : kNames)
        names << QString::fromLatin1(entry.second);
    return names;
}

std::optional<double> StatsGroup::firstPassYield() const {
    return boards > 0 ? std::optional<double>(double(firstPassed) / boards) : std::nullopt;
}

std::optional<double> StatsGroup::boardsPerHour() const {
    // An invalid end makes msecsTo give 0, so a missing end yields nothing, like a missing start.
    // 30 boards over 1,800,000 ms make 60 an hour.
    const qint64 ms = firstStart.isValid() ? firstStart.msecsTo(lastEnd) : 0;
    return ms > 0 ? std::optional<double>(boards * 3600000.0 / double(ms)) : std::nullopt;
}

void StatsGroup::add(const StatsGroup& part) {
    boards += part.boards;
    attempts += part.attempts;
    withoutMac += part.withoutMac;
    passed += part.passed;
    failed += part.failed;
    firstPassed += part.firstPassed;
    skipped += part.skipped;
    // An invalid time stands for no attempts and must stay out of the comparison; a sum still
    // without a start takes the part's.
    if (part.firstStart.isValid() && (!firstStart.isValid() || part.firstStart < firstStart))
        firstStart = part.firstStart;
    if (part.lastEnd.isValid() && (!lastEnd.isValid() || part.lastEnd > lastEnd))
        lastEnd = part.lastEnd;
    for (auto it = part.failuresByCause.cbegin(); it != part.failuresByCause.cend(); ++it)
        failuresByCause[it.key()] += it.value();
}

LedgerStats rolledUp(const LedgerStats& fine, const QList<int>& keep) {
    QMap<QStringList, StatsGroup> groups;
    for (const StatsGroup& group : fine.groups) {
        QStringList keys;
        for (int index : keep)
            keys << group.keys.value(index);
        // The first use of a key list creates a zeroed group. Fine groups (A, L1) and (A, L2) with
        // keep {0} both land in (A).
        StatsGroup& sum = groups[keys];
        sum.keys = keys;
        sum.add(group);
    }
    LedgerStats result;
    result.total = fine.total;
    // With nothing kept, all groups fall under one empty key list, which is no grouping; the total
    // stands for it.
    if (!keep.isEmpty())
        result.groups = groups.values();
    return result;
}
