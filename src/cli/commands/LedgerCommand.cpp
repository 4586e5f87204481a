#include "options/LedgerOptions.h"

#include "commands/Commands.h"

#include "options/CommandLine.h"
#include "records/Ledger.h"
#include "records/LedgerWriter.h"
#include "values/Failure.h"
#include "views/TextTable.h"

#include <QCommandLineParser>
#include <QFile>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace {
using CommandLine::printNote;
using CommandLine::usageError;

void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
}

// The URL given with --ledger; an exit status when it is missing or refused.
std::variant<LedgerUrl, int> ledgerUrl(const QCommandLineParser& parser, const QString& command) {
    if (!parser.isSet("ledger"))
        return usageError(QStringLiteral("%1 needs --ledger URL").arg(command));
    try {
        return LedgerUrl::parse(parser.value("ledger"));
    } catch (const Failure& failure) {
        return usageError(failure.text());
    }
}

// Runs `use` on the ledger given with --ledger; a failure on the way is status 1 with its text.
template <typename Use>
int withLedger(const QCommandLineParser& parser, const QString& command, Use use) {
    const auto url = ledgerUrl(parser, command);
    if (const int* status = std::get_if<int>(&url))
        return *status;
    try {
        Ledger ledger(std::get<LedgerUrl>(url));
        return use(ledger);
    } catch (const Failure& failure) {
        printNote(failure.text());
        return 1;
    }
}

// A date is its first moment; a time without an offset is UTC.
std::optional<QDateTime> sinceTime(const QString& text) {
    if (const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")); date.isValid())
        return date.startOfDay(Qt::UTC);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

std::optional<StatsGrouping> grouping(const QString& text) {
    if (text.isEmpty())
        return StatsGrouping::None;
    if (text == QLatin1String("station"))
        return StatsGrouping::Station;
    if (text == QLatin1String("port"))
        return StatsGrouping::Port;
    return std::nullopt;
}

QString percent(std::optional<double> share) {
    return share ? QString::number(*share * 100, 'f', 1) + '%' : QStringLiteral("-");
}

QString perHour(std::optional<double> rate) {
    return rate ? QString::number(*rate, 'f', 1) : QStringLiteral("-");
}

QStringList statsRow(const StatsGroup& group, const QString& key) {
    return {key,
            QString::number(group.boards),
            QString::number(group.attempts),
            QString::number(group.passed),
            QString::number(group.failed),
            QString::number(group.skipped),
            percent(group.firstPassYield()),
            perHour(group.boardsPerHour())};
}

QString statsTable(const LedgerStats& stats, const QString& groupTitle) {
    TextTable table({{groupTitle},
                     {"boards", true},
                     {"attempts", true},
                     {"passed", true},
                     {"failed", true},
                     {"skipped", true},
                     {"first-pass yield", true},
                     {"boards/h", true}});
    for (const StatsGroup& group : stats.groups)
        table.addRow(statsRow(group, group.key));
    table.addRow(statsRow(stats.total, QStringLiteral("all")));
    return table.text();
}

QString causesTable(const LedgerStats& stats, const QString& groupTitle) {
    const QList<StatsGroup> groups = stats.groups.isEmpty() ? QList{stats.total} : stats.groups;
    TextTable table({{groupTitle}, {"cause"}, {"attempts", true}});
    bool any = false;
    for (const StatsGroup& group : groups) {
        const QString key = stats.groups.isEmpty() ? QStringLiteral("all") : group.key;
        for (auto it = group.failuresByCause.cbegin(); it != group.failuresByCause.cend(); ++it) {
            table.addRow({key, it.key(), QString::number(it.value())});
            any = true;
        }
    }
    return any ? QStringLiteral("\nFailures by cause:\n") + table.text()
               : QStringLiteral("\nFailures by cause: none\n");
}
} // namespace

int Commands::ledgerStats(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const auto by = grouping(parser.value("by"));
    if (!by || (parser.isSet("by") && *by == StatsGrouping::None))
        return usageError(
            QStringLiteral("invalid --by '%1': port or station").arg(parser.value("by")));
    QDateTime since;
    if (parser.isSet("since")) {
        const auto time = sinceTime(parser.value("since"));
        if (!time)
            return usageError(QStringLiteral("invalid --since '%1': an ISO 8601 date or "
                                             "date-time, as 2026-03-01 or 2026-03-01T08:00:00Z")
                                  .arg(parser.value("since")));
        since = *time;
    }
    return withLedger(parser, "ledger stats", [&](Ledger& ledger) {
        const LedgerStats result = ledger.stats(since, *by);
        const QString title = parser.value("by");
        print(statsTable(result, title) + causesTable(result, title));
        return 0;
    });
}

namespace {
QString firstLine(const std::optional<QString>& text) {
    return text ? text->section('\n', 0, 0) : QString();
}

QString showTable(const QList<BoardRecord>& attempts) {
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
        table.addRow({QString::number(attempt.id.value_or(0)),
                      attempt.startedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                      attempt.station, attempt.port,
                      attempt.adapter.usbLocation.value_or(QString()), outcomeName(attempt.outcome),
                      QString::number(attempt.seconds, 'f', 1), attempt.stage.value_or(QString()),
                      attempt.imageSha256.left(12), firstLine(attempt.error)});
    }
    return table.text();
}

} // namespace

int Commands::ledgerShow(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    const auto argument = invocation.argument();
    if (!argument)
        return usageError(argument);
    const QString given = *argument;
    const auto mac = normalizedMac(given);
    if (!mac)
        return usageError(QStringLiteral("invalid MAC '%1': 12 hex digits").arg(given));
    return withLedger(parser, "ledger show", [&](Ledger& ledger) {
        const QList<BoardRecord> attempts = ledger.attemptsOf(*mac);
        if (attempts.isEmpty()) {
            printNote(QStringLiteral("no attempt recorded on %1").arg(*mac));
            return 1;
        }
        print(showTable(attempts));
        return 0;
    });
}

namespace {
int exportRows(Ledger& ledger, const QString& target) {
    QFile file;
    const bool toStandardOutput = target == QLatin1String("-");
    const bool opened = toStandardOutput
                            ? file.open(stdout, QIODevice::WriteOnly)
                            : (file.setFileName(target), file.open(QIODevice::WriteOnly));
    if (!opened) {
        printNote(QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
        return 1;
    }
    const qsizetype rows = ledger.exportCsv(file);
    if (!file.flush()) {
        printNote(QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
        return 1;
    }
    if (!toStandardOutput)
        print(QStringLiteral("Exported %1 attempts to %2\n").arg(rows).arg(target));
    return 0;
}
} // namespace

int Commands::ledgerExport(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    if (parser.value("csv").isEmpty())
        return usageError(QStringLiteral("ledger export needs --csv FILE (- for standard output)"));
    return withLedger(parser, "ledger export",
                      [&](Ledger& ledger) { return exportRows(ledger, parser.value("csv")); });
}

int Commands::ledgerSync(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const auto url = ledgerUrl(parser, "ledger sync");
    if (const int* status = std::get_if<int>(&url))
        return *status;
    if (Spool(parser.value("spool")).isFileOf(std::get<LedgerUrl>(url)))
        return usageError(QStringLiteral("the ledger %1 is the spool itself")
                              .arg(std::get<LedgerUrl>(url).displayText()));
    LedgerWriter writer(std::get<LedgerUrl>(url), parser.value("spool"));
    const SpoolSync result = writer.sync();
    if (const QString note = result.otherLedgersNote(); !note.isEmpty())
        printNote(note);
    if (!result.error.isEmpty()) {
        printNote(QStringLiteral("%1\n%2 records sent, %3 left in %4")
                      .arg(result.error, QString::number(result.sent), QString::number(result.left),
                           writer.spool().path()));
        return 1;
    }
    print(QStringLiteral("Sent %1 records from %2 to %3\n")
              .arg(result.sent)
              .arg(writer.spool().path(), writer.url().displayText()));
    return 0;
}

QList<QCommandLineOption> LedgerOptions::ledger() {
    return {{"ledger",
             "The ledger: sqlite:PATH, a file path, or "
             "postgresql://[user[:password]@]host[:port]/dbname. Without a password there, "
             "PGPASSWORD or ~/.pgpass gives it.",
             "URL"}};
}

QList<QCommandLineOption> LedgerOptions::stats() {
    return {
        {"by", "One line per station or per port.", "port|station"},
        {"since",
         "Only attempts started from this ISO 8601 date or date-time on (UTC unless it has an "
         "offset).",
         "TIME"},
    };
}

QList<QCommandLineOption> LedgerOptions::exportCsv() {
    return {{"csv", "The file to write ('-': standard output).", "FILE"}};
}

QList<QCommandLineOption> LedgerOptions::sync() {
    return {{"spool", "The spool file (default: tarnwell-spool.sqlite in the working directory).",
             "FILE", Spool::defaultPath()}};
}
