/*
 * Builds one JSON object from a query and the statistics it gave. Groups and total go through the
 * same figures(), so they carry the same members, and a group gets its keys on top. An invalid
 * time, an empty text or a ratio without a base becomes an explicit null, so a reader finds the
 * member present either way.
 */
#include "figures/StatsJson.h"

#include "board/BoardColumns.h"

#include <QJsonArray>

namespace {
QJsonValue share(std::optional<double> value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue time(const QDateTime& value) {
    return value.isValid() ? QJsonValue(BoardColumns::timestampText(value))
                           : QJsonValue(QJsonValue::Null);
}

QJsonValue text(const QString& value) {
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

QJsonObject figures(const StatsGroup& group) {
    QJsonObject causes;
    for (auto it = group.failuresByCause.cbegin(); it != group.failuresByCause.cend(); ++it)
        causes.insert(it.key(), it.value());
    return {{"boards", group.boards},
            {"attempts", group.attempts},
            {"attempts_without_mac", group.withoutMac},
            {"passed", group.passed},
            {"failed", group.failed},
            {"first_passed", group.firstPassed},
            {"skipped", group.skipped},
            {"first_pass_yield", share(group.firstPassYield())},
            {"boards_per_hour", share(group.boardsPerHour())},
            {"first_start", time(group.firstStart)},
            {"last_end", time(group.lastEnd)},
            {"failures_by_cause", causes}};
}

QJsonObject filterOf(const LedgerFilter& filter) {
    return {{"since", time(filter.since)},
            {"until", time(filter.until)},
            {"lot", text(filter.lot)},
            {"station", text(filter.station)},
            {"image", text(filter.image)}};
}
} // namespace

QJsonObject StatsJson::of(const StatsQuery& query, const LedgerStats& stats) {
    // An array keeps the nesting order of the dimensions, which the members of a JSON object do
    // not.
    QJsonArray by;
    for (StatsDimension dimension : query.by)
        by.append(dimensionName(dimension));
    QJsonArray groups;
    for (const StatsGroup& group : stats.groups) {
        QJsonObject keys;
        // Key i belongs to dimension i, so the statistics must be grouped by exactly this query's
        // dimensions, in its order. A null lot arrives here as empty text and becomes null again.
        for (int i = 0; i < query.by.size(); ++i)
            keys.insert(dimensionName(query.by.at(i)), text(group.keys.value(i)));
        QJsonObject entry = figures(group);
        entry.insert("keys", keys);
        groups.append(entry);
    }
    return {{"filter", filterOf(query.filter)},
            {"by", by},
            {"groups", groups},
            {"total", figures(stats.total)}};
}
