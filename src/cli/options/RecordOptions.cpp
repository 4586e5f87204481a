/*
 * Turns the record options into labels and settings, opens the run's records from them and settles
 * the exit status after the run. Reading checks the combination of options before anything is
 * opened. Opening then sets up the report, the ledger and the question about flashed boards, in
 * that order. Finishing waits for the rows, says which did not reach the ledger and may change the
 * status.
 */
#include "options/RecordOptions.h"

#include "ledger/Spool.h"
#include "options/CommandLine.h"
#include "options/LedgerOptions.h"
#include "values/Failure.h"

#include <QSysInfo>

QList<QCommandLineOption> RecordOptions::options() {
    return LedgerOptions::ledger() +
           QList<QCommandLineOption>{
               {"station-name", "The station's name in the records (default: the host name).",
                "NAME"},
               {"operator", "Who runs the station, for the records.", "NAME"},
               {"lot", "The production lot, for the records.", "LOT"},
           };
}

QList<QCommandLineOption> RecordOptions::skipFlashed() {
    return {{"skip-flashed",
             "Leave alone a board whose latest attempt in the ledger flashed this image, in the "
             "same lot when --lot is given (outcome 'skipped'). Needs --ledger and the MAC, read "
             "only by a full flash (.fls) "
             "or with --before reset."}};
}

Parsed<FlashSettings> RecordOptions::readLabels(const QCommandLineParser& parser,
                                                FlashSettings settings) {
    // The host name is used only when the option is absent; a --station-name given as empty stays
    // empty.
    settings.labels.station =
        parser.isSet("station-name") ? parser.value("station-name") : QSysInfo::machineHostName();
    settings.labels.operatorName = parser.value("operator");
    settings.labels.lot = parser.value("lot");
    return settings;
}

Parsed<RecordOptions::RecordSettings> RecordOptions::read(const QCommandLineParser& parser) {
    RecordSettings records;
    // optionNames lists what was found on the command line, so it can be asked about an option
    // this command never registered; isSet would print a warning for one.
    records.skipFlashed = parser.optionNames().contains("skip-flashed");
    if (parser.optionNames().contains("report"))
        records.reportPath = parser.value("report");
    if (!parser.isSet("ledger")) {
        if (records.skipFlashed)
            return UsageError{"--skip-flashed needs --ledger URL"};
        return records;
    }
    try {
        records.ledger = LedgerUrl::parse(parser.value("ledger"));
    } catch (const Failure& failure) {
        return UsageError{failure.text()};
    }
    // The spool holds the rows that did not reach the ledger, so a ledger in the same file would
    // leave them no second place.
    if (Spool(Spool::defaultPath()).isFileOf(*records.ledger))
        return UsageError{
            QStringLiteral("the ledger %1 is the spool itself").arg(records.ledger->displayText())};
    return records;
}

std::unique_ptr<RunRecords> RecordOptions::open(const RecordSettings& records,
                                                const ImageInfo& image, FlashSettings& settings) {
    auto run = std::make_unique<RunRecords>(
        image, [](const RecordNote& note) { CommandLine::printNote(note.english()); });
    if (!records.reportPath.isEmpty()) {
        // A refused report ends the call before the ledger is attached. The caller gets null and
        // has to stop there, as there are no records to run with.
        if (const auto refused = run->openReport(records.reportPath)) {
            CommandLine::printNote(refused->english());
            return nullptr;
        }
    }
    if (records.ledger)
        run->keepInLedger(*records.ledger, Spool::defaultPath());
    // This takes `settings` to change them, so open has to run before the boards copy their
    // settings.
    if (records.skipFlashed)
        run->askBeforeFlashing(settings);
    return run;
}

int RecordOptions::finish(RunRecords& records, int exitCode) {
    // Ctrl-C or SIGTERM ends the process at once: a ledger slow to answer then leaves its rows
    // to the spool.
    const bool interrupted = exitCode > 128;
    // A status above 128 stands for a signal, 128 plus its number: 130 for SIGINT takes the short
    // wait of 500 ms, an ordinary 1 takes the full one.
    const RunRecords::Left left =
        interrupted ? records.finish(std::chrono::milliseconds(500)) : records.finish();
    if (left.onlyInSpool > 0)
        CommandLine::printNote(QStringLiteral("%1 board record(s) are only in the spool %2, not "
                                              "in the ledger; 'tarnwell-cli ledger sync' sends "
                                              "them.")
                                   .arg(left.onlyInSpool)
                                   .arg(left.spoolPath));
    if (left.lostRows > 0)
        CommandLine::printNote(QStringLiteral("%1 board record(s) are lost: in neither the ledger "
                                              "nor the spool %2 (see above).")
                                   .arg(left.lostRows)
                                   .arg(left.spoolPath));
    // A loss outranks the status passed in, a signal's included: 130 with one row left in the
    // spool returns 1.
    const bool outputLost =
        left.onlyInSpool > 0 || left.lostRows > 0 || left.lostReportLines || left.lostTraces > 0;
    return outputLost ? 1 : exitCode;
}
