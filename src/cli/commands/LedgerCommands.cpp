/*
 * Runs the ledger subcommands that query, export, report on or fill a ledger of board attempts.
 * Each command checks its argument and options first and returns the first problem as a usage
 * error, so a mistyped command line ends before any ledger work starts. Four of them then pass a
 * lambda to LedgerRuns::reading, which calls it with a Ledger, and return what that call gives
 * back. The sync command goes through a LedgerWriter and its spool instead. Status 0 needs the
 * final write to standard output to succeed as well as the ledger work.
 */
#include "commands/Commands.h"

#include "figures/StatsJson.h"
#include "ledger/LedgerWriter.h"
#include "options/CommandLine.h"
#include "options/LedgerOptions.h"
#include "report/LedgerReport.h"
#include "runs/LedgerRuns.h"
#include "views/Counted.h"
#include "views/LedgerTables.h"
#include "views/StandardOutput.h"

#include <QJsonDocument>

using CommandLine::printNote;
using CommandLine::usageError;

int Commands::ledgerStats(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    // Only the error matters here: the value is never used, so it is scoped to the if.
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const Parsed<StatsQuery> query = LedgerOptions::readStatsQuery(parser);
    if (!query)
        return usageError(query);
    const Parsed<LedgerUrl> url = LedgerOptions::readLedger(parser, "ledger stats");
    if (!url)
        return usageError(url);
    // The lambda holds the query and parser by reference, so it must finish before this function
    // returns.
    return LedgerRuns::reading(*url, [&](Ledger& ledger) {
        // One result feeds both forms, so the JSON and the table cannot differ in their figures.
        const LedgerStats result = ledger.stats(*query);
        const QString text =
            parser.isSet("json")
                ? QString::fromUtf8(
                      QJsonDocument(StatsJson::of(*query, result)).toJson(QJsonDocument::Indented))
                : LedgerTables::stats(*query, result);
        // A failed write, such as to a closed pipe, ends with status 1 although the ledger was
        // read.
        return StandardOutput::write(text) ? 0 : 1;
    });
}

// Looks the text up as a MAC when it has that form, then as an adapter's serial number if that
// found nothing. Finding nothing either way is a note and status 1, not an empty table.
int Commands::ledgerShow(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    const auto argument = invocation.argument();
    if (!argument)
        return usageError(argument);
    // Trimming comes before the empty check, so an argument of blanks alone is refused too.
    const QString given = argument->trimmed();
    if (given.isEmpty())
        return usageError(QStringLiteral("ledger show needs a MAC or an adapter's serial number"));
    const Parsed<LedgerUrl> url = LedgerOptions::readLedger(parser, "ledger show");
    if (!url)
        return usageError(url);
    // Empty when the text does not have the form of a MAC; the MAC lookup is then skipped.
    const auto mac = normalizedMac(given);
    return LedgerRuns::reading(*url, [&](Ledger& ledger) {
        // Twelve hex digits are a MAC first; an adapter's serial number may look alike.
        QList<BoardRecord> attempts = mac ? ledger.attemptsOf(*mac) : QList<BoardRecord>();
        // The serial lookup takes the text as typed, not the normalized MAC. So 12 hex digits with
        // no attempts as a MAC are still tried unchanged as a serial number.
        if (attempts.isEmpty())
            attempts = ledger.attemptsThrough(given);
        if (attempts.isEmpty()) {
            printNote(mac ? QStringLiteral("no attempt recorded on %1 (as a MAC or an adapter's "
                                           "serial number)")
                                .arg(*mac)
                          : QStringLiteral("no attempt recorded through an adapter with serial "
                                           "number '%1'")
                                .arg(given));
            return 1;
        }
        return StandardOutput::write(LedgerTables::attempts(attempts)) ? 0 : 1;
    });
}

int Commands::ledgerExport(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    // The value is empty both when --csv is left out and when it is given an empty name, so one
    // check covers both.
    if (parser.value("csv").isEmpty())
        return usageError(QStringLiteral("ledger export needs --csv FILE (- for standard output)"));
    const Parsed<LedgerFilter> filter = LedgerOptions::readFilter(parser);
    if (!filter)
        return usageError(filter);
    // Checked before the ledger is opened, so a refused output name costs no query and leaves
    // nothing written.
    if (const auto clash = LedgerOptions::outputClash(parser, QStringLiteral("csv")))
        return usageError(clash->message);
    const Parsed<LedgerUrl> url = LedgerOptions::readLedger(parser, "ledger export");
    if (!url)
        return usageError(url);
    return LedgerRuns::reading(*url, [&](Ledger& ledger) {
        // The status of the export becomes the result of the lambda, with no confirmation added
        // here, since "-" sends the CSV itself to standard output.
        return LedgerRuns::exportCsv(ledger, parser.value("csv"), *filter);
    });
}

int Commands::ledgerReport(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const QString target = parser.value("html");
    if (target.isEmpty())
        return usageError(QStringLiteral("ledger report needs --html FILE"));
    const Parsed<LedgerFilter> filter = LedgerOptions::readFilter(parser);
    if (!filter)
        return usageError(filter);
    if (const auto clash = LedgerOptions::outputClash(parser, QStringLiteral("html")))
        return usageError(clash->message);
    const Parsed<LedgerUrl> url = LedgerOptions::readLedger(parser, "ledger report");
    if (!url)
        return usageError(url);
    return LedgerRuns::reading(*url, [&](Ledger& ledger) {
        // The time is taken once, in UTC, and handed in with the filter, so the content is read
        // against a single moment.
        const ReportContent content =
            LedgerReport::read(ledger, *filter, QDateTime::currentDateTimeUtc());
        // The file is written before anything is confirmed: a status other than 0 is returned as
        // it is, and the line below is not printed.
        if (const int status = LedgerRuns::writeHtml(target, LedgerReport::html(content));
            status != 0)
            return status;
        // The confirmation takes its totals from the content just written out, not from a second
        // query that could see newer attempts.
        const StatsGroup& total = content.byHourStationLot.total;
        return StandardOutput::write(QStringLiteral("Wrote the report on %1 (%2) to %3\n")
                                         .arg(counted(total.boards, "board", "boards"),
                                              counted(total.attempts, "attempt", "attempts"),
                                              target))
                   ? 0
                   : 1;
    });
}

int Commands::ledgerSync(const Invocation& invocation) {
    const QCommandLineParser& parser = invocation.parser;
    if (const auto argument = invocation.argument(); !argument)
        return usageError(argument);
    const Parsed<LedgerUrl> url = LedgerOptions::readLedger(parser, "ledger sync");
    if (!url)
        return usageError(url);
    // Must come before the writer is built: with the spool as the target, records would be sent
    // from a file to itself.
    if (Spool(parser.value("spool")).isFileOf(*url))
        return usageError(
            QStringLiteral("the ledger %1 is the spool itself").arg(url->displayText()));
    LedgerWriter writer(*url, parser.value("spool"));
    // The sync runs first, and the checks below read what it left behind: a spool set aside, then
    // records of other ledgers, then an error.
    const SpoolSync result = writer.sync();
    // Its records could not be read: none is said to be left.
    if (const auto aside = writer.takeSpoolSetAside()) {
        printNote(aside->english());
        return 1;
    }
    // Only a note: the command goes on and can still end with status 0.
    if (const auto note = result.otherLedgersNote())
        printNote(note->english());
    // An error may come after part of the records went through, so both counts are given. With 5
    // records of which 3 were sent, the note ends "3 records sent, 2 left in" and the spool's
    // path.
    if (!result.error.isEmpty()) {
        printNote(QStringLiteral("%1\n%2 sent, %3 left in %4")
                      .arg(result.error, counted(result.sent, "record", "records"),
                           QString::number(result.left), writer.spool().path()));
        return 1;
    }
    // A run with nothing to send and no error also arrives here and reports a count of 0 with
    // status 0.
    return StandardOutput::write(QStringLiteral("Sent %1 from %2 to %3\n")
                                     .arg(counted(result.sent, "record", "records"),
                                          writer.spool().path(), writer.url().displayText()))
               ? 0
               : 1;
}
