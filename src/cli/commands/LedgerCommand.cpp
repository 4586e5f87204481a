/*
 * Carries out the ledger commands: stats, show, export, report and sync, and defines the options
 * they read. The reading commands check their arguments first, then run a callback on a ledger
 * opened read-only, where a Failure becomes a printed note and status 1. Stats, export and report
 * share one filter built from the same options. Export and report also refuse a target that
 * clashes with the ledger or the spool before they open it for writing. Sync goes another way: it
 * sends the spool's records through a LedgerWriter.
 */
#include "options/LedgerOptions.h"

#include "commands/Commands.h"

#include "figures/StatsJson.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerWriter.h"
#include "options/CommandLine.h"
#include "options/OutputFiles.h"
#include "report/LedgerReport.h"
#include "values/Failure.h"
#include "views/StandardOutput.h"
#include "views/TextTable.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace {
using CommandLine::printNote;
using CommandLine::usageError;

// The URL given with --ledger; an exit status when it is missing or refused.
std::variant<LedgerUrl, int> ledgerUrl(const QCommandLineParser& parser, const QString& command) {
    // The variant holds either a parsed URL or the status from usageError, so callers must test
    // for the int before they use the URL.
    if (!parser.isSet("ledger"))
        return usageError(QStringLiteral("%1 needs --ledger URL").arg(command));
    try {
        // A refused URL counts as a usage error here, while a ledger that fails to open later ends
        // in status 1.
        return LedgerUrl::parse(parser.value("ledger"));
    } catch (const Failure& failure) {
        return usageError(failure.text());
    }
}

// Runs `use` on the ledger given with --ledger, opened for reading only; a failure on the way is
// status 1 with its text.
template <typename Use>
int readingLedger(const QCommandLineParser& parser, const QString& command, Use use) {
    const auto url = ledgerUrl(parser, command);
    if (const int* status = std::get_if<int>(&url))
        return *status;
    // The ledger is opened and used inside the same try, so a Failure from either is reported
    // alike. The ledger is a local, so it is destroyed before the status reaches the caller.
    try {
        Ledger ledger(std::get<LedgerUrl>(url), Ledger::Access::ReadOnly);
        return use(ledger);
    } catch (const Failure& failure) {
        printNote(failure.text());
        return 1;
    }
}

// A date is its first moment; a time without an offset is UTC.
std::optional<QDateTime> timeOf(const QString& text, bool dateEndsTheDay) {
    // The end of a day is the first moment of the next one: 2026-03-01 gives 2026-03-01T00:00 UTC
    // as a start and 2026-03-02T00:00 UTC as an end. Adding a calendar day also carries over month
    // ends.
    if (const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")); date.isValid())
        return (dateEndsTheDay ? date.addDays(1) : date).startOfDay(Qt::UTC);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Qt marks a parsed time without an offset as local. Setting the spec relabels it without
    // shifting the clock, so 08:00 stays 08:00, now in UTC; a conversion would make the result
    // depend on the machine's time zone.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time;
}

Parsed<QDateTime> timeOption(const QCommandLineParser& parser, const char* name,
                             bool dateEndsTheDay) {
    // An option left out gives an invalid QDateTime, which is a success and means no bound. A text
    // that cannot be read gives the usage error instead.
    if (!parser.isSet(name))
        return QDateTime();
    const QString text = parser.value(name);
    const auto time = timeOf(text, dateEndsTheDay);
    if (!time)
        return UsageError{QStringLiteral("invalid --%1 '%2': an ISO 8601 date or date-time, as "
                                         "2026-03-01 or 2026-03-01T08:00:00Z")
                              .arg(QLatin1String(name), text)};
    return *time;
}

// The attempts a stats, export or report run looks at.
Parsed<LedgerFilter> filterOf(const QCommandLineParser& parser) {
    const Parsed<QDateTime> since = timeOption(parser, "since", false);
    if (!since)
        return UsageError{since.error()};
    // A day given as the end takes that whole day in.
    const Parsed<QDateTime> until = timeOption(parser, "until", true);
    if (!until)
        return UsageError{until.error()};
    // The two are compared only when both were given. Equal bounds are refused too, as the end is
    // exclusive and nothing could fall between them. The same date for both passes: 2026-03-01
    // spans from its own midnight to that of 2026-03-02.
    if (since->isValid() && until->isValid() && *until <= *since)
        return UsageError{QStringLiteral("--until '%1' is not after --since '%2'")
                              .arg(parser.value("until"), parser.value("since"))};
    // Options left out leave their text fields empty and their times invalid.
    LedgerFilter filter;
    filter.since = *since;
    filter.until = *until;
    filter.lot = parser.value("lot");
    filter.station = parser.value("station");
    filter.image = parser.value("image");
    return filter;
}

Parsed<StatsQuery> statsQueryOf(const QCommandLineParser& parser) {
    const Parsed<LedgerFilter> filter = filterOf(parser);
    if (!filter)
        return UsageError{filter.error()};
    StatsQuery query;
    query.filter = *filter;
    // The order of the --by options is kept, as it sets the order of the key columns and how the
    // groups nest.
    for (const QString& name : parser.values("by")) {
        const auto dimension = dimensionFromName(name);
        if (!dimension)
            return UsageError{QStringLiteral("invalid --by '%1': %2")
                                  .arg(name, dimensionNames().join(QStringLiteral(", ")))};
        // A repeated dimension would add a second key column with the same values, so it is
        // refused.
        if (query.by.contains(*dimension))
            return UsageError{QStringLiteral("--by '%1' given twice").arg(name)};
        query.by << *dimension;
    }
    return query;
}

QString percent(std::optional<double> share) {
    // The share is a fraction: 0.973 reads "97.3%". A missing share reads "-", which keeps it
    // apart from a real "0.0%".
    return share ? QString::number(*share * 100, 'f', 1) + '%' : QStringLiteral("-");
}

QString perHour(std::optional<double> rate) {
    return rate ? QString::number(*rate, 'f', 1) : QStringLiteral("-");
}

// A null key reads "-"; the total's row reads "all" under the first key.
QStringList keyCells(const StatsGroup& group, qsizetype keyColumns) {
    // A group without keys is the total. Its row still needs a cell for each key column: with two
    // columns it gets "all" and a blank, so the figures stay under their headings. The minimum of
    // one makes cells[0] valid even for a count of zero.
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
    // Without --by one untitled column is kept, so that "all" has a place to stand.
    if (titles.isEmpty())
        titles.append({QString()});
    return titles;
}

QStringList statsRow(const StatsGroup& group, qsizetype keyColumns) {
    // These eight figures must stay in the order of the headings in statsTable; nothing here ties
    // a value to its title.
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
    // The total goes last and is taken from the stats, not added up from the rows above.
    table.addRow(statsRow(stats.total, keys.size()));
    return table.text();
}

QString withoutMacNote(const StatsGroup& total) {
    // With every attempt tied to a MAC there is nothing to explain, and the empty text adds no
    // line to the output.
    if (total.withoutMac == 0)
        return {};
    // The arguments fill the number, the plural and the verb: 1 gives "1 attempt without a MAC
    // is", 3 gives "3 attempts without a MAC are".
    return QStringLiteral("\nBoards are counted by their MAC: %1 attempt%2 without a MAC %3 "
                          "counted as no board.\n")
        .arg(total.withoutMac)
        .arg(total.withoutMac == 1 ? "" : "s")
        .arg(total.withoutMac == 1 ? "is" : "are");
}

// Most frequent first, so the table reads as a Pareto.
QList<std::pair<QString, int>> byFrequency(const QMap<QString, int>& causes) {
    QList<std::pair<QString, int>> sorted;
    for (auto it = causes.cbegin(); it != causes.cend(); ++it)
        sorted.append({it.key(), it.value()});
    // The map hands its causes over in key order and the stable sort keeps that order among equal
    // counts. Counts of a: 2, b: 5, c: 2 come out as b, a, c, the same on each run.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return sorted;
}

QString causesTable(const StatsQuery& query, const LedgerStats& stats) {
    const QList<TextTable::Column> keys = keyTitles(query);
    // With no groups the total stands in as the single group, and its causes are listed under
    // "all".
    const QList<StatsGroup> groups = stats.groups.isEmpty() ? QList{stats.total} : stats.groups;
    TextTable table(keys + QList<TextTable::Column>{{"cause"}, {"attempts", true}});
    // Groups without failures add no rows. The flag tells whether there was a row at all, so that
    // "none" is printed instead of a table of bare headings.
    bool any = false;
    for (const StatsGroup& group : groups) {
        for (const auto& [cause, count] : byFrequency(group.failuresByCause)) {
            table.addRow(keyCells(group, keys.size()) + QStringList{cause, QString::number(count)});
            any = true;
        }
    }
    return any ? QStringLiteral("\nFailures by cause:\n") + table.text()
               : QStringLiteral("\nFailures by cause: none\n");
}
} // namespace

int Commands::ledgerStats(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    // The check turns away stray words on the command line, before the options are read and the
    // ledger is opened.
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const Parsed<StatsQuery> query = statsQueryOf(parser);
    if (!query)
        return usageError(query);
    return readingLedger(parser, "ledger stats", [&](Ledger& ledger) {
        const LedgerStats result = ledger.stats(*query);
        // The whole text is built before the first byte is written, so a Failure while reading the
        // figures leaves standard output empty. The JSON form goes out without the note and the
        // causes table, which would break it for a parser.
        const QString text =
            parser.isSet("json")
                ? QString::fromUtf8(
                      QJsonDocument(StatsJson::of(*query, result)).toJson(QJsonDocument::Indented))
                : statsTable(*query, result) + withoutMacNote(result.total) +
                      causesTable(*query, result);
        return StandardOutput::write(text) ? 0 : 1;
    });
}

namespace {
QString firstLine(const std::optional<QString>& text) {
    // An error may run over several lines, and a line break inside a cell would upset the table.
    // Section 0 is the text up to the first break, or all of it when there is none.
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
        // Values that are not recorded become blanks, a missing id becomes 0, and the image hash
        // is cut to its first 12 characters. The start is printed as it is held, with no
        // conversion here, so it has to be in UTC already to match its heading.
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
    const QString given = argument->trimmed();
    // The argument check counts words and does not look into them, so a quoted blank gets this far
    // and is caught after trimming.
    if (given.isEmpty())
        return usageError(QStringLiteral("ledger show needs a MAC or an adapter's serial number"));
    const auto mac = normalizedMac(given);
    return readingLedger(parser, "ledger show", [&](Ledger& ledger) {
        // Twelve hex digits are a MAC first; an adapter's serial number may look alike.
        QList<BoardRecord> attempts = mac ? ledger.attemptsOf(*mac) : QList<BoardRecord>();
        // The text as given, not the normalized MAC, is looked up as a serial number. This runs
        // both when the text is no MAC and when it is one without attempts.
        if (attempts.isEmpty())
            attempts = ledger.attemptsThrough(given);
        // Finding nothing is status 1, so a script can tell it from a table that was shown. The
        // note gives the MAC in its normalized form, or else the text as typed.
        if (attempts.isEmpty()) {
            printNote(mac ? QStringLiteral("no attempt recorded on %1 (as a MAC or an adapter's "
                                           "serial number)")
                                .arg(*mac)
                          : QStringLiteral("no attempt recorded through an adapter with serial "
                                           "number '%1'")
                                .arg(given));
            return 1;
        }
        return StandardOutput::write(showTable(attempts)) ? 0 : 1;
    });
}

namespace {
int exportRows(Ledger& ledger, const QString& target, const LedgerFilter& filter) {
    QFile file;
    const bool toStandardOutput = target == QLatin1String("-");
    // The comma operator sets the file name before the open. Opening a named file for writing
    // empties it at once, so clashes must be ruled out before this function is called. A QFile
    // opened on stdout does not close it when destroyed, so standard output can still be used
    // afterwards.
    const bool opened = toStandardOutput
                            ? file.open(stdout, QIODevice::WriteOnly)
                            : (file.setFileName(target), file.open(QIODevice::WriteOnly));
    const QString shown = toStandardOutput ? QStringLiteral("to standard output") : target;
    if (!opened) {
        printNote(QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
        return 1;
    }
    const qsizetype rows = ledger.exportCsv(file, filter);
    // Rows may still sit in the QFile's buffer, so a full disk can show up only here. Without this
    // check a cut-off file would be reported as exported.
    if (!file.flush()) {
        printNote(QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
        return 1;
    }
    // On standard output the rows are the output, so the "Exported" line is left out; it would end
    // up inside the CSV.
    if (toStandardOutput)
        return StandardOutput::flushed() ? 0 : 1;
    return StandardOutput::write(
               QStringLiteral("Exported %1 attempts to %2\n").arg(rows).arg(target))
               ? 0
               : 1;
}
// A file written over the ledger or the spool would destroy the very records it holds.
std::optional<UsageError> outputClash(const QCommandLineParser& parser, const QString& option) {
    std::optional<LedgerUrl> ledger;
    try {
        ledger = LedgerUrl::parse(parser.value("ledger"));
    } catch (const Failure&) {
        // A URL that does not parse is refused with its reason when the ledger is opened.
    }
    // The option's name serves both to look up the value and, with its dashes, to name the output
    // in the clash. If the URL could not be parsed, the check goes on without a ledger.
    return OutputFiles::clash({{"--" + option, parser.value(option)}},
                              OutputFiles::keptFiles({}, ledger));
}
} // namespace

int Commands::ledgerExport(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    if (parser.value("csv").isEmpty())
        return usageError(QStringLiteral("ledger export needs --csv FILE (- for standard output)"));
    const Parsed<LedgerFilter> filter = filterOf(parser);
    if (!filter)
        return usageError(filter);
    // This has to come before the ledger is read, because exportRows empties its target on
    // opening.
    if (const auto clash = outputClash(parser, QStringLiteral("csv")))
        return usageError(clash->message);
    return readingLedger(parser, "ledger export", [&](Ledger& ledger) {
        return exportRows(ledger, parser.value("csv"), *filter);
    });
}

namespace {
// Written beside the target and renamed over it, so a reader never sees half a report.
int writeReport(const QString& target, const QString& html) {
    QSaveFile file(target);
    const QByteArray bytes = html.toUtf8();
    // Each step runs only if the one before it worked, so a short write is never committed. In
    // that case the temporary file is dropped and an earlier report at the target stays as it was.
    // The size is compared in bytes of UTF-8, which can be more than the number of characters.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        printNote(QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
        return 1;
    }
    return 0;
}
} // namespace

int Commands::ledgerReport(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const QString target = parser.value("html");
    if (target.isEmpty())
        return usageError(QStringLiteral("ledger report needs --html FILE"));
    const Parsed<LedgerFilter> filter = filterOf(parser);
    if (!filter)
        return usageError(filter);
    if (const auto clash = outputClash(parser, QStringLiteral("html")))
        return usageError(clash->message);
    return readingLedger(parser, "ledger report", [&](Ledger& ledger) {
        // The content is read in full before the target is touched, so a Failure from the ledger
        // leaves an earlier report in place. The current time is passed in, in UTC like the
        // filter's bounds.
        const ReportContent content =
            LedgerReport::read(ledger, *filter, QDateTime::currentDateTimeUtc());
        // The line with the totals is printed only after the file has been committed.
        if (const int status = writeReport(target, LedgerReport::html(content)); status != 0)
            return status;
        const StatsGroup& total = content.byHourStationLot.total;
        return StandardOutput::write(
                   QStringLiteral("Wrote the report on %1 boards (%2 attempts) to %3\n")
                       .arg(total.boards)
                       .arg(total.attempts)
                       .arg(target))
                   ? 0
                   : 1;
    });
}

int Commands::ledgerSync(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const auto url = ledgerUrl(parser, "ledger sync");
    // Sync does not go through readingLedger, which opens the ledger read-only, so it checks the
    // URL or status itself.
    if (const int* status = std::get_if<int>(&url))
        return *status;
    // Sending a spool to itself is refused as a usage error before a writer is created on the two.
    if (Spool(parser.value("spool")).isFileOf(std::get<LedgerUrl>(url)))
        return usageError(QStringLiteral("the ledger %1 is the spool itself")
                              .arg(std::get<LedgerUrl>(url).displayText()));
    LedgerWriter writer(std::get<LedgerUrl>(url), parser.value("spool"));
    const SpoolSync result = writer.sync();
    // The note on other ledgers is printed whether or not the sync failed, so it comes ahead of
    // the error check.
    if (const auto note = result.otherLedgersNote())
        printNote(note->english());
    // A failed sync arrives as text in the result. Some records may have gone out before it, so
    // the note gives both counts: with 10 in the spool and a stop after 4, it would read 4 sent
    // and 6 left.
    if (!result.error.isEmpty()) {
        printNote(QStringLiteral("%1\n%2 records sent, %3 left in %4")
                      .arg(result.error, QString::number(result.sent), QString::number(result.left),
                           writer.spool().path()));
        return 1;
    }
    return StandardOutput::write(QStringLiteral("Sent %1 records from %2 to %3\n")
                                     .arg(result.sent)
                                     .arg(writer.spool().path(), writer.url().displayText()))
               ? 0
               : 1;
}

QList<QCommandLineOption> LedgerOptions::ledger() {
    // The option name must match the one that ledgerUrl and outputClash look up, as they find it
    // by its text.
    return {{"ledger",
             "The ledger: sqlite:PATH, a file path, or "
             "postgresql://[user[:password]@]host[:port]/dbname. Without a password there, "
             "PGPASSWORD or ~/.pgpass gives it.",
             "URL"}};
}

QList<QCommandLineOption> LedgerOptions::filters() {
    // filterOf reads these five by name. A name changed here alone would make the parser lookup
    // there come back empty, and the filter would drop out.
    return {
        {"since",
         "Only attempts started from this ISO 8601 date or date-time on (UTC unless it has an "
         "offset).",
         "TIME"},
        {"until",
         "Only attempts started before this date-time; a date alone takes that whole day in.",
         "TIME"},
        {"lot", "Only attempts of this lot.", "LOT"},
        {"station", "Only attempts at this station.", "NAME"},
        {"image",
         "Only attempts with this image: its path, its file name, or its SHA-256 or the "
         "start of it.",
         "IMAGE"},
    };
}

QList<QCommandLineOption> LedgerOptions::stats() {
    return {
        {"by",
         "One line per station, port, lot, operator, image, adapter, day or hour (UTC); given "
         "more than once, the groups nest in that order.",
         "station|port|lot|operator|image|adapter|day|hour"},
        {"json", "The figures as one JSON object, for other tools."},
    };
}

QList<QCommandLineOption> LedgerOptions::exportCsv() {
    // The "-" promised here is handled in exportRows.
    return {{"csv", "The file to write ('-': standard output).", "FILE"}};
}

QList<QCommandLineOption> LedgerOptions::report() {
    return {{"html", "The HTML file to write.", "FILE"}};
}

QList<QCommandLineOption> LedgerOptions::sync() {
    // The last entry is a default value, so parser.value("spool") gives this path when the option
    // is left out, and ledgerSync needs no check for it.
    return {{"spool", "The spool file (default: tarnwell-spool.sqlite in the working directory).",
             "FILE", Spool::defaultPath()}};
}
