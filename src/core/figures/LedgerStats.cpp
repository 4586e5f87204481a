#include "figures/LedgerStats.h"

#include <algorithm>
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

// The time a group's key stands for, when it stands for one: an hour or a day (UTC).
bool clipToKey(StatsDimension dimension, const QString& key, QDateTime& from, QDateTime& to) {
    const bool hour = dimension == StatsDimension::Hour;
    QDateTime start = QDateTime::fromString(key, hour ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                      : QStringLiteral("yyyy-MM-dd"));
    start.setTimeSpec(Qt::UTC);
    if (!start.isValid())
        return false;
    const QDateTime end = hour ? start.addSecs(3600) : start.addDays(1);
    from = std::max(from, start);
    to = std::min(to, end);
    return true;
}

// Whether the run belongs to the group's key of that dimension, narrowing its time to it.
bool within(const StationRunRecord& run, StatsDimension dimension, const QString& key,
            QDateTime& from, QDateTime& to) {
    switch (dimension) {
    case StatsDimension::Station:
        return run.station == key;
    case StatsDimension::Lot:
        return run.lot == key;
    case StatsDimension::Operator:
        return run.operatorName == key;
    case StatsDimension::Image:
        return run.image == key;
    case StatsDimension::Port:
    case StatsDimension::Adapter:
        return true;
    case StatsDimension::Day:
    case StatsDimension::Hour:
        return clipToKey(dimension, key, from, to);
    }
    return false;
}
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

void StatsGroup::add(const StatsGroup& part) {
    Figures::add(part);
    withoutMac += part.withoutMac;
    if (part.firstStart.isValid() && (!firstStart.isValid() || part.firstStart < firstStart))
        firstStart = part.firstStart;
    if (part.lastEnd.isValid() && (!lastEnd.isValid() || part.lastEnd > lastEnd))
        lastEnd = part.lastEnd;
    for (auto it = part.failuresByCause.cbegin(); it != part.failuresByCause.cend(); ++it)
        failuresByCause[it.key()] += it.value();
}

double runningSeconds(const QList<StationRunRecord>& runs, const LedgerFilter& filter,
                      const QList<StatsDimension>& by, const QStringList& keys) {
    double seconds = 0;
    for (const StationRunRecord& run : runs) {
        QDateTime from =
            filter.since.isValid() ? std::max(run.startedAt, filter.since) : run.startedAt;
        QDateTime to =
            filter.until.isValid() ? std::min(run.stoppedAt, filter.until) : run.stoppedAt;
        bool belongs = true;
        for (int i = 0; i < by.size() && belongs; ++i)
            belongs = within(run, by.at(i), keys.value(i), from, to);
        if (belongs && from < to)
            seconds += double(from.msecsTo(to)) / 1000;
    }
    return seconds;
}

void countRunningTime(LedgerStats& stats) {
    for (StatsGroup& group : stats.groups)
        group.runningSeconds = runningSeconds(stats.runs, stats.filter, stats.by, group.keys);
    stats.total.runningSeconds = runningSeconds(stats.runs, stats.filter, {}, {});
}

LedgerStats rolledUp(const LedgerStats& fine, const QList<int>& keep) {
    QMap<QStringList, StatsGroup> groups;
    for (const StatsGroup& group : fine.groups) {
        QStringList keys;
        for (int index : keep)
            keys << group.keys.value(index);
        StatsGroup& sum = groups[keys];
        sum.keys = keys;
        sum.add(group);
    }
    LedgerStats result;
    result.filter = fine.filter;
    result.runs = fine.runs;
    for (int index : keep)
        result.by << fine.by.value(index);
    if (!keep.isEmpty())
        result.groups = groups.values();
    countRunningTime(result);
    result.total = fine.total;
    return result;
}
