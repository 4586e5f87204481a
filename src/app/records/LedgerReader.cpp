#include "records/LedgerReader.h"

#include "records/Ledger.h"
#include "records/LedgerUrl.h"
#include "values/Failure.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>

namespace {
// Past four days of hours the bars grow too thin to read: one bar a day then.
constexpr int kMostHourlyPeriods = 96;

QDateTime hourOf(const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    return QDateTime(local.date(), QTime(local.time().hour(), 0));
}

QDateTime dayOf(const QDateTime& moment) {
    return QDateTime(moment.toLocalTime().date(), QTime(0, 0));
}

QList<BoardRecord> attemptsIn(const RecordsQuery& query) {
    const LedgerUrl url = LedgerUrl::parse(query.ledger);
    // Opening a ledger creates it: a mistyped path must say so, not show an empty new one.
    if (url.kind == LedgerUrl::Kind::Sqlite && !QFileInfo::exists(url.path))
        throw Failure(QCoreApplication::translate("LedgerReader", "没有这个记录库：%1")
                          .arg(url.displayText()));
    Ledger ledger(url);
    QList<BoardRecord> attempts = ledger.attempts(query.since);
    if (query.until.isValid())
        attempts.removeIf(
            [&](const BoardRecord& attempt) { return attempt.startedAt >= query.until; });
    return attempts;
}

QList<RecordsPeriod> passedOver(const QList<BoardRecord>& attempts, bool days) {
    const auto periodOf = days ? dayOf : hourOf;
    QMap<QDateTime, QList<BoardRecord>> byPeriod;
    for (const BoardRecord& attempt : attempts)
        byPeriod[periodOf(attempt.startedAt)].append(attempt);
    QList<RecordsPeriod> periods;
    if (byPeriod.isEmpty())
        return periods;
    const QDateTime last = byPeriod.lastKey();
    for (QDateTime start = byPeriod.firstKey(); start <= last;
         start = days ? start.addDays(1) : start.addSecs(3600))
        periods.append(
            {start, computeStats(byPeriod.value(start), StatsGrouping::None).total.passed});
    return periods;
}
} // namespace

QString LedgerReader::groupKey(const BoardRecord& attempt, RecordsQuery::Grouping by) {
    using Grouping = RecordsQuery::Grouping;
    switch (by) {
    case Grouping::Station:
        return attempt.station;
    case Grouping::Port:
        return attempt.port;
    case Grouping::Lot:
        return attempt.lot.value_or(QString());
    case Grouping::Operator:
        return attempt.operatorName.value_or(QString());
    case Grouping::Image:
        return QFileInfo(attempt.image).fileName();
    case Grouping::Day:
        return dayOf(attempt.startedAt).toString(QStringLiteral("yyyy-MM-dd"));
    case Grouping::Hour:
        return hourOf(attempt.startedAt).toString(QStringLiteral("yyyy-MM-dd HH:00"));
    }
    return {};
}

RecordsBreakdown LedgerReader::read(const RecordsQuery& query) {
    const QList<BoardRecord> attempts = attemptsIn(query);
    QMap<QString, QList<BoardRecord>> byKey;
    for (const BoardRecord& attempt : attempts)
        byKey[groupKey(attempt, query.by)].append(attempt);
    RecordsBreakdown breakdown;
    breakdown.total = computeStats(attempts, StatsGrouping::None).total;
    for (auto group = byKey.cbegin(); group != byKey.cend(); ++group) {
        StatsGroup figures = computeStats(group.value(), StatsGrouping::None).total;
        figures.key = group.key();
        breakdown.groups.append(figures);
    }
    breakdown.periods = passedOver(attempts, false);
    if (breakdown.periods.size() > kMostHourlyPeriods) {
        breakdown.periods = passedOver(attempts, true);
        breakdown.periodsAreDays = true;
    }
    return breakdown;
}
