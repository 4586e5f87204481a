#include "records/LedgerReader.h"

#include "ledger/Ledger.h"
#include "ledger/LedgerUrl.h"
#include "values/Failure.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// Past four days of hours the bars grow too thin to read: one bar a day then.
constexpr int kMostHourlyPeriods = 96;

// The keys of the ledger's figures: "2026-03-01" and "2026-03-01 08:00", in UTC.
const QString kDayKey = QStringLiteral("yyyy-MM-dd");
const QString kHourKey = QStringLiteral("yyyy-MM-dd HH:mm");

void refuseMissingFile(const LedgerUrl& url) {
    // Opening a ledger creates it: a mistyped path must say so, not show an empty new one.
    if (url.kind == LedgerUrl::Kind::Sqlite && !QFileInfo::exists(url.path))
        throw Failure(QCoreApplication::translate("LedgerReader", "没有这个记录库：%1")
                          .arg(url.displayText()));
}

// Every period from the first to the last, the empty ones too, so that time runs evenly.
QList<RecordsPeriod> passedOver(const LedgerStats& byPeriod, bool days) {
    QList<RecordsPeriod> periods;
    if (byPeriod.groups.isEmpty())
        return periods;
    const QString format = days ? kDayKey : kHourKey;
    const auto startOf = [&](const StatsGroup& group) {
        QDateTime start = QDateTime::fromString(group.keys.value(0), format);
        start.setTimeSpec(Qt::UTC);
        return start;
    };
    QMap<QDateTime, int> passed;
    for (const StatsGroup& group : byPeriod.groups)
        passed[startOf(group)] += group.passed;
    const QDateTime last = passed.lastKey();
    for (QDateTime start = passed.firstKey(); start <= last;
         start = days ? start.addDays(1) : start.addSecs(3600))
        periods.append({start, passed.value(start)});
    return periods;
}

StatsDimension dimensionOf(RecordsQuery::Grouping by) {
    using Grouping = RecordsQuery::Grouping;
    switch (by) {
    case Grouping::Station:
        return StatsDimension::Station;
    case Grouping::Port:
        return StatsDimension::Port;
    case Grouping::Lot:
        return StatsDimension::Lot;
    case Grouping::Operator:
        return StatsDimension::Operator;
    case Grouping::Image:
        return StatsDimension::Image;
    case Grouping::Day:
        return StatsDimension::Day;
    case Grouping::Hour:
        break;
    }
    return StatsDimension::Hour;
}
} // namespace

RecordsBreakdown LedgerReader::read(const RecordsQuery& query) {
    const LedgerUrl url = LedgerUrl::parse(query.ledger);
    refuseMissingFile(url);
    Ledger ledger(url, Ledger::Access::ReadOnly);
    // One count by group, day and hour; the three breakdowns are its sums.
    StatsQuery counted;
    counted.filter.since = query.since;
    counted.filter.until = query.until;
    counted.by = {dimensionOf(query.by), StatsDimension::Day, StatsDimension::Hour};
    const LedgerStats fine = ledger.stats(counted);
    RecordsBreakdown breakdown;
    breakdown.total = fine.total;
    breakdown.groups = rolledUp(fine, {0}).groups;
    breakdown.periods = passedOver(rolledUp(fine, {2}), false);
    if (breakdown.periods.size() > kMostHourlyPeriods) {
        breakdown.periods = passedOver(rolledUp(fine, {1}), true);
        breakdown.periodsAreDays = true;
    }
    return breakdown;
}
