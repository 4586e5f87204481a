/*
 * Makes the production report, one HTML page with its style and SVG charts inside. read does all
 * the asking: one statistics query by hour, station and lot, and one for the latest failures, both
 * under the same filter. html works from that content alone and never goes back to the ledger. The
 * charts over time, by station and by lot are rolled up from the same fine groups, while the
 * headline figures and failure causes come from their total. Small helpers turn values into
 * escaped pieces of markup, which html sets into the page.
 */
#include "report/LedgerReport.h"

#include "Version.h"
#include "ledger/Ledger.h"
#include "report/Charts.h"
#include "report/SvgWriter.h"

#include <QStringList>
#include <algorithm>

namespace {
constexpr int kLastFailures = 20;
constexpr int kHistogramBins = 20;
// Longer than this, boards are counted per day instead of per hour.
constexpr int kMostHours = 96;

// Only the last column of a table may wrap, which suits the failures table: its last cell is the
// error text, the one likely to be long.
const char* const kStyle =
    "body{font-family:sans-serif;color:#222;margin:24px;max-width:1200px}"
    "h1{font-size:22px}h2{font-size:16px;margin:0 0 6px}"
    ".figures{display:flex;flex-wrap:wrap;gap:12px;margin:12px 0}"
    ".figure{border:1px solid #ccc;border-radius:4px;padding:8px 14px;min-width:110px}"
    ".figure b{display:block;font-size:22px}"
    ".charts{display:flex;flex-wrap:wrap;gap:18px}"
    "figure{margin:0;border:1px solid #ddd;border-radius:4px;padding:10px}"
    "table{border-collapse:collapse;font-size:13px}"
    "td,th{border-bottom:1px solid #ddd;padding:3px 8px;text-align:left;white-space:nowrap}"
    "td:last-child{white-space:normal}"
    ".none{color:#777}";

QString percent(std::optional<double> share) {
    return share ? QString::number(*share * 100, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

// An empty key would otherwise leave a bar without a name.
QString keyName(const QString& key) {
    return key.isEmpty() ? QStringLiteral("(none)") : key;
}

// An invalid time, such as the start of a period without attempts, becomes a dash.
QString utc(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + " UTC"
                          : QStringLiteral("-");
}

// Takes plain text and escapes both parts here, so callers must not escape them first. One arg
// call fills both places, which keeps a "%2" within the name from being replaced.
QString figure(const QString& name, const QString& value) {
    return QStringLiteral("<div class=\"figure\">%1<b>%2</b></div>\n")
        .arg(xmlEscaped(name), xmlEscaped(value));
}

// Passed and Failed count boards, not attempts, so together they make up Boards, while Attempts
// can be larger. Yield and rate show a dash when the total has none to give.
QString figures(const StatsGroup& total) {
    return QStringLiteral("<div class=\"figures\" id=\"figures\">\n") +
           figure("Boards", QString::number(total.boards)) +
           figure("Attempts", QString::number(total.attempts)) +
           figure("Passed", QString::number(total.passed)) +
           figure("Failed", QString::number(total.failed)) +
           figure("First-pass yield", percent(total.firstPassYield())) +
           figure("Boards per hour", total.boardsPerHour()
                                         ? QString::number(*total.boardsPerHour(), 'f', 1)
                                         : QStringLiteral("-")) +
           figure("Attempts without MAC", QString::number(total.withoutMac)) +
           figure("Skipped", QString::number(total.skipped)) + QStringLiteral("</div>\n");
}

// The caption is plain text and is escaped here; the body is finished markup from Charts or
// nothing() and goes in as it is. The id is not escaped either, so it must stay a plain literal.
QString chartFigure(const char* id, const QString& caption, const QString& body) {
    return QStringLiteral("<figure id=\"%1\"><figcaption><h2>%2</h2></figcaption>\n%3</figure>\n")
        .arg(QLatin1String(id), xmlEscaped(caption), body);
}

QString nothing(const QString& what) {
    return QStringLiteral("<p class=\"none\">%1</p>\n").arg(xmlEscaped(what));
}

// Every hour from the first to the last, empty ones too, so gaps show; per day over long
// periods. Hour keys read "2026-03-01 08:00"; a day is their first ten characters.
QList<ChartBar> boardsOverTime(const LedgerStats& byHour) {
    if (byHour.groups.isEmpty())
        return {};
    const auto hourOf = [](const QString& key) {
        return QDateTime::fromString(key, QStringLiteral("yyyy-MM-dd HH:mm")).toUTC();
    };
    QDateTime first = hourOf(byHour.groups.constFirst().keys.value(0));
    first.setTimeSpec(Qt::UTC);
    QDateTime last = hourOf(byHour.groups.constLast().keys.value(0));
    last.setTimeSpec(Qt::UTC);
    // The division drops part hours, and exactly 96 hours still counts as short: that gives 97
    // hourly bars, as both ends are drawn.
    const bool daily = first.secsTo(last) / 3600 > kMostHours;
    QMap<QString, int> boards;
    // In daily mode the hours of one day share their first ten characters, so their boards add up
    // under one key.
    for (const StatsGroup& group : byHour.groups)
        boards[daily ? group.keys.value(0).left(10) : group.keys.value(0)] += group.boards;
    QList<ChartBar> bars;
    for (QDateTime at = first; at <= last; at = daily ? at.addDays(1) : at.addSecs(3600)) {
        const QString key =
            at.toString(daily ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"));
        // A time without a group is missing from the map and reads as 0, which draws an empty
        // place instead of closing the gap.
        const int count = boards.value(key);
        // The year is cut from a day's label, leaving "03-01", and the date from an hour's,
        // leaving "08:00"; the tip keeps the whole key. charts() looks for the colon in the label
        // to choose its caption, so a change of format here must be matched there.
        bars.append({daily ? key.mid(5) : key.mid(11), double(count),
                     QStringLiteral("%1: %2 boards").arg(key).arg(count)});
    }
    return bars;
}

QList<ChartBar> yields(const LedgerStats& grouped) {
    QList<ChartBar> bars;
    for (const StatsGroup& group : grouped.groups) {
        // A group without a yield gets no bar, since a bar at 0% would look like boards that
        // failed. When no group has one, the list is empty and charts() shows a sentence in place
        // of the chart.
        if (!group.firstPassYield())
            continue;
        bars.append({keyName(group.keys.value(0)), *group.firstPassYield(),
                     QStringLiteral("%1: %2 of %3 boards passed at the first attempt")
                         .arg(keyName(group.keys.value(0)))
                         .arg(group.firstPassed)
                         .arg(group.boards)});
    }
    return bars;
}

// Counts failed attempts, not boards: a board that fails twice for one cause adds 2.
QList<ChartBar> causes(const StatsGroup& total) {
    QList<ChartBar> bars;
    for (auto it = total.failuresByCause.cbegin(); it != total.failuresByCause.cend(); ++it)
        bars.append({it.key(), double(it.value()),
                     QStringLiteral("%1: %2 attempts").arg(it.key()).arg(it.value())});
    // Charts::pareto draws bars in the order given, and its running line is only meaningful with
    // the largest first. The stable sort leaves equal counts in the map's order, so the same
    // figures give the same chart.
    std::stable_sort(bars.begin(), bars.end(),
                     [](const ChartBar& a, const ChartBar& b) { return a.value > b.value; });
    return bars;
}

// The label is where the bin starts: with bins of 3 s, bin 2 is labelled 6 and its tip reads 6 to
// 9 s. A time right on a border belongs to the later bin, except that the longest may be held in
// the last one.
QList<ChartBar> durationBars(const DurationHistogram& histogram) {
    QList<ChartBar> bars;
    for (int i = 0; i < histogram.counts.size(); ++i) {
        const double from = i * histogram.binSeconds;
        const double to = from + histogram.binSeconds;
        bars.append({QString::number(from, 'f', 0), double(histogram.counts.at(i)),
                     QStringLiteral("%1 to %2 s: %3 boards")
                         .arg(from, 0, 'f', 0)
                         .arg(to, 0, 'f', 0)
                         .arg(histogram.counts.at(i))});
    }
    return bars;
}

// Keeps a table row short when an error runs over several lines; without an error the cell stays
// empty.
QString firstLine(const std::optional<QString>& text) {
    return text ? text->section(QLatin1Char('\n'), 0, 0) : QString();
}

// The cells must stay in the order of the headings below, with the error last because the style
// lets only that column wrap. Rows keep the order in which the ledger gave the failures. Every
// cell is escaped, and a missing lot or MAC becomes an empty cell.
QString failuresTable(const QList<BoardRecord>& failures) {
    if (failures.isEmpty())
        return nothing(QStringLiteral("No failed attempt in this period."));
    QString rows;
    for (const BoardRecord& attempt : failures) {
        QString cells;
        for (const QString& cell :
             {utc(attempt.startedAt), attempt.station, attempt.port, attempt.lot.value_or(""),
              attempt.mac.value_or(""), attempt.failureCause(), firstLine(attempt.error)})
            cells += QStringLiteral("<td>%1</td>").arg(xmlEscaped(cell));
        rows += QStringLiteral("<tr>%1</tr>\n").arg(cells);
    }
    return QStringLiteral("<table id=\"last-failures\">\n<tr><th>Started</th><th>Station</th>"
                          "<th>Port</th><th>Lot</th><th>MAC</th><th>Cause</th><th>Error</th>"
                          "</tr>\n%1</table>\n")
        .arg(rows);
}

// Names only the limits that are set, joined by commas, such as "lot A7, station 2", and says
// "every attempt" when there are none. The result is plain text, which html escapes.
QString filterText(const LedgerFilter& filter) {
    QStringList parts;
    if (filter.since.isValid())
        parts << QStringLiteral("from ") + utc(filter.since);
    if (filter.until.isValid())
        parts << QStringLiteral("before ") + utc(filter.until);
    if (!filter.lot.isEmpty())
        parts << QStringLiteral("lot ") + filter.lot;
    if (!filter.station.isEmpty())
        parts << QStringLiteral("station ") + filter.station;
    if (!filter.image.isEmpty())
        parts << QStringLiteral("image ") + filter.image;
    return parts.isEmpty() ? QStringLiteral("every attempt") : parts.join(QStringLiteral(", "));
}

QString charts(const ReportContent& content) {
    const LedgerStats& fine = content.byHourStationLot;
    // The numbers 0, 1 and 2 are places in the keys: hour, station, lot, as read() lists them in
    // query.by. Reordering that list without changing these would put the wrong groups in each
    // chart.
    const QList<ChartBar> overTime = boardsOverTime(rolledUp(fine, {0}));
    // The colon in an hour's label is what tells hourly bars from daily ones, as boardsOverTime
    // returns only the bars.
    const bool daily = !overTime.isEmpty() && !overTime.constFirst().label.contains(':');
    const QList<ChartBar> byStation = yields(rolledUp(fine, {1}));
    const QList<ChartBar> byLot = yields(rolledUp(fine, {2}));
    const QList<ChartBar> failed = causes(fine.total);
    const QList<ChartBar> times = durationBars(content.durations);
    const QString overTimeCaption =
        daily ? QStringLiteral("Boards per day (UTC)") : QStringLiteral("Boards per hour (UTC)");
    // An empty list becomes a sentence inside the same figure, so the page keeps its five figures
    // and their ids whatever the period holds.
    return QStringLiteral("<div class=\"charts\">\n") +
           chartFigure("boards-over-time", overTimeCaption,
                       overTime.isEmpty() ? nothing("No board in this period.")
                                          : Charts::columns(overTimeCaption, overTime, "#2e86c1")) +
           chartFigure("yield-by-station", QStringLiteral("First-pass yield by station"),
                       byStation.isEmpty()
                           ? nothing("No board in this period.")
                           : Charts::shares("First-pass yield by station", byStation)) +
           chartFigure("yield-by-lot", QStringLiteral("First-pass yield by lot"),
                       byLot.isEmpty() ? nothing("No board in this period.")
                                       : Charts::shares("First-pass yield by lot", byLot)) +
           chartFigure("failure-causes", QStringLiteral("Failed attempts by cause"),
                       failed.isEmpty() ? nothing("No failed attempt in this period.")
                                        : Charts::pareto("Failed attempts by cause", failed)) +
           chartFigure("time-per-board", QStringLiteral("Time per passed attempt (seconds)"),
                       times.isEmpty()
                           ? nothing("No passed attempt in this period.")
                           : Charts::columns("Time per passed attempt", times, "#8e44ad")) +
           QStringLiteral("</div>\n");
}
} // namespace

// The caller gives the time of making, so the same ledger contents and the same arguments lead to
// the same page.
ReportContent LedgerReport::read(Ledger& ledger, const LedgerFilter& filter,
                                 const QDateTime& made) {
    ReportContent content;
    content.filter = filter;
    content.made = made;
    StatsQuery query;
    query.filter = filter;
    // This order fixes the places of the keys that charts() rolls up by.
    query.by = {StatsDimension::Hour, StatsDimension::Station, StatsDimension::Lot};
    // Asking for bins makes the same query return the durations too, so no second scan is needed
    // for that chart.
    query.durationBins = kHistogramBins;
    content.byHourStationLot = ledger.stats(query);
    content.durations = content.byHourStationLot.durations;
    content.lastFailures = ledger.lastFailures(filter, kLastFailures);
    return content;
}

QString LedgerReport::html(const ReportContent& content) {
    const StatsGroup& total = content.byHourStationLot.total;
    // Taken from the attempts found, not from the filter, so it shows the time really covered;
    // with no attempts it reads "- to -".
    const QString period =
        QStringLiteral("%1 to %2").arg(utc(total.firstStart), utc(total.lastEnd));
    // All eight places are filled by one arg call, in a single pass. Chained calls would search
    // the text already put in, and a "%" followed by a digit in a lot or an error would be
    // replaced. Plain texts are escaped here, while the figures, charts and table arrive as
    // finished markup and must not be.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n"
                          "<title>Production report</title>\n<style>%1</style>\n</head>\n<body>\n"
                          "<h1>Production report</h1>\n<p>%2; attempts %3. Made %4 by "
                          "tarnwell %5. Boards are counted by MAC; an attempt without one counts "
                          "as no board.</p>\n%6%7<h2>Last failures</h2>\n%8</body>\n</html>\n")
        .arg(QLatin1String(kStyle), xmlEscaped(filterText(content.filter)), xmlEscaped(period),
             xmlEscaped(utc(content.made)), QLatin1String(kTarnwellVersion), figures(total),
             charts(content), failuresTable(content.lastFailures));
}
