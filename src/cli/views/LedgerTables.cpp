/*
 * Builds the ledger's terminal tables as plain strings. stats() joins three parts made from the
 * same figures: the table per group with its total, a note on attempts without a MAC, and the
 * failures by cause. The first and last share keyTitles() and keyCells(), which must yield the
 * same number of leading columns for titles and rows. attempts() stands apart and lists single
 * records.
 */
#include "views/LedgerTables.h"

#include "views/TextTable.h"

#include <algorithm>
#include <optional>

namespace {
// A share of 0.985 reads "98.5%"; a missing one reads "-", which keeps it apart from a true 0.0%.
QString percent(std::optional<double> share) {
    return share ? QString::number(*share * 100, 'f', 1) + '%' : QStringLiteral("-");
}

QString perHour(std::optional<double> rate) {
    return rate ? QString::number(*rate, 'f', 1) : QStringLiteral("-");
}

// A null key reads "-"; the total's row reads "all" under the first key.
QStringList keyCells(const StatsGroup& group, qsizetype keyColumns) {
    // No keys marks the total. With two key columns its cells are "all" and an empty one; with
    // none asked for there is still one cell, to hold "all".
    if (group.keys.isEmpty()) {
        QStringList cells(std::max<qsizetype>(keyColumns, 1), QString());
        cells[0] = QStringLiteral("all");
        return cells;
    }
    QStringList cells;
    for (const QString& key : group.keys)
        cells << (key.isEmpty() ? QStringLiteral("-") : key);
    return cells;
}

QList<TextTable::Column> keyTitles(const StatsQuery& query) {
    QList<TextTable::Column> titles;
    for (StatsDimension dimension : query.by)
        titles.append({dimensionName(dimension)});
    // Without grouping an untitled column remains, so that the total's "all" has a place.
    if (titles.isEmpty())
        titles.append({QString()});
    return titles;
}

// The order of these cells must follow the titles in statsTable().
QStringList statsRow(const StatsGroup& group, qsizetype keyColumns) {
    return keyCells(group, keyColumns) +
           QStringList{QString::number(group.boards),     QString::number(group.attempts),
                       QString::number(group.withoutMac), QString::number(group.passed),
                       QString::number(group.failed),     QString::number(group.skipped),
                       percent(group.firstPassYield()),   perHour(group.boardsPerHour())};
}

QString statsTable(const StatsQuery& query, const LedgerStats& stats) {
    const QList<TextTable::Column> keys = keyTitles(query);
    TextTable table(keys + QList<TextTable::Column>{{"boards", true},
                                                    {"attempts", true},
                                                    {"no MAC", true},
                                                    {"passed", true},
                                                    {"failed", true},
                                                    {"skipped", true},
                                                    {"first-pass yield", true},
                                                    {"boards/h", true}});
    for (const StatsGroup& group : stats.groups)
        table.addRow(statsRow(group, keys.size()));
    // The total comes last, and is the only row when there are no groups.
    table.addRow(statsRow(stats.total, keys.size()));
    return table.text();
}

QString withoutMacNote(const StatsGroup& total) {
    // No attempt without a MAC means no note at all, so the sections around it close up.
    if (total.withoutMac == 0)
        return {};
    return QStringLiteral("\nBoards are counted by their MAC: %1 attempt%2 without a MAC, %3 "
                          "board%4 never answered.\n")
        .arg(total.withoutMac)
        .arg(total.withoutMac == 1 ? "" : "s")
        .arg(total.neverAnswered)
        .arg(total.neverAnswered == 1 ? "" : "s");
}

// Most frequent first, so the table reads as a Pareto.
QList<std::pair<QString, int>> byFrequency(const QMap<QString, int>& causes) {
    // The map hands out causes in key order and the stable sort keeps that order among equals:
    // a=1, b=3, c=1 becomes b, a, c.
    QList<std::pair<QString, int>> sorted;
    for (auto it = causes.cbegin(); it != causes.cend(); ++it)
        sorted.append({it.key(), it.value()});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

QString causesTable(const StatsQuery& query, const LedgerStats& stats) {
    const QList<TextTable::Column> keys = keyTitles(query);
    // Ungrouped figures have no groups, so the total stands in as the single one and its causes
    // are listed under "all".
    const QList<StatsGroup> groups = stats.groups.isEmpty() ? QList{stats.total} : stats.groups;
    TextTable table(keys + QList<TextTable::Column>{{"cause"}, {"attempts", true}});
    bool any = false;
    for (const StatsGroup& group : groups) {
        for (const auto& [cause, count] : byFrequency(group.failuresByCause)) {
            table.addRow(keyCells(group, keys.size()) + QStringList{cause, QString::number(count)});
            any = true;
        }
    }
    // Groups without failures add no rows; when none has any, a single line replaces an empty
    // table.
    return any ? QStringLiteral("\nFailures by cause:\n") + table.text()
               : QStringLiteral("\nFailures by cause: none\n");
}

// An error may run over several lines, which would break the table's row; a missing one gives an
// empty cell.
QString firstLine(const std::optional<QString>& text) {
    return text ? text->section('\n', 0, 0) : QString();
}
} // namespace

QString LedgerTables::stats(const StatsQuery& query, const LedgerStats& stats) {
    return statsTable(query, stats) + withoutMacNote(stats.total) + causesTable(query, stats);
}

QString LedgerTables::attempts(const QList<BoardRecord>& attempts) {
    TextTable table({{"id", true},
                     {"started (UTC)"},
                     {"station"},
                     {"port"},
                     {"usb"},
                     {"outcome"},
                     {"seconds", true},
                     {"stage"},
                     {"image sha256"},
                     {"error"}});
    for (const BoardRecord& attempt : attempts) {
        // An attempt without an id shows 0, other missing values show as empty cells, and the
        // image hash is cut to its first 12 characters to keep the row short.
        table.addRow({QString::number(attempt.id.value_or(0)),
                      attempt.startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      attempt.station, attempt.port,
                      attempt.adapter.usbLocation.value_or(QString()), outcomeName(attempt.outcome),
                      QString::number(attempt.seconds, 'f', 1), attempt.stage.value_or(QString()),
                      attempt.imageSha256.left(12), firstLine(attempt.error)});
    }
    return table.text();
}
