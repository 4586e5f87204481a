#include "options/RecordOptions.h"

#include "Failure.h"
#include "commands/LedgerCommand.h"
#include "options/CommandLine.h"
#include "records/Spool.h"

#include <QFileInfo>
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
             "Leave alone a board whose MAC the ledger already shows flashed with this image "
             "(outcome 'skipped'). Needs --ledger and the MAC, read only by a full flash (.fls) "
             "or with --before reset."}};
}

Parsed<FlashSettings> RecordOptions::readLabels(const QCommandLineParser& parser,
                                                FlashSettings settings) {
    settings.labels.station =
        parser.isSet("station-name") ? parser.value("station-name") : QSysInfo::machineHostName();
    settings.labels.operatorName = parser.value("operator");
    settings.labels.lot = parser.value("lot");
    return settings;
}

Parsed<RecordOptions::RecordSettings> RecordOptions::read(const QCommandLineParser& parser) {
    RecordSettings records;
    records.skipFlashed = parser.optionNames().contains("skip-flashed");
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
    return records;
}

std::unique_ptr<RecordKeeper> RecordOptions::keeperFor(const RecordSettings& records) {
    if (!records.ledger)
        return nullptr;
    return std::make_unique<RecordKeeper>(*records.ledger, Spool::defaultPath(),
                                          CommandLine::printNote);
}

void RecordOptions::askBeforeFlashing(RecordKeeper& keeper, const QByteArray& imageSha256,
                                      FlashSettings& settings) {
    settings.download.alreadyFlashed =
        [&keeper, sha = QString::fromLatin1(imageSha256)](const QString& mac) {
            return keeper.hasSuccess(mac, sha);
        };
}

int RecordOptions::finish(RecordKeeper* keeper, int exitCode) {
    if (!keeper)
        return exitCode;
    const qsizetype left = keeper->finish();
    if (left == 0)
        return exitCode;
    CommandLine::printNote(QStringLiteral("%1 board record(s) are only in the spool %2, not in the "
                                          "ledger; 'tarnwell-cli ledger sync' sends them.")
                               .arg(left)
                               .arg(QFileInfo(keeper->spoolPath()).absoluteFilePath()));
    return 1;
}
