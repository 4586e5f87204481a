#pragma once

#include "options/Parsed.h"
#include "production/BoardRun.h"
#include "production/RunRecords.h"

#include <QCommandLineParser>
#include <memory>
#include <optional>

// Where the production records go and what they are labelled with: `--ledger`, the station,
// the operator and the lot, taken by `flash`, `station` and the chip commands; `--skip-flashed`
// by `flash` and `station` alone.
namespace RecordOptions {
QList<QCommandLineOption> options();
QList<QCommandLineOption> skipFlashed();

struct RecordSettings {
    std::optional<LedgerUrl> ledger;
    bool skipFlashed = false;
    QString reportPath; // --report, of the commands that take it; none when empty
};

// The labels, into the settings every board copies.
Parsed<FlashSettings> readLabels(const QCommandLineParser& parser, FlashSettings settings);
Parsed<RecordSettings> read(const QCommandLineParser& parser);

// The run's records, their notes on standard error: the report with --report (nothing when it
// cannot be opened, said), the ledger with --ledger. With --skip-flashed, each board of
// `settings` asks the ledger once its MAC is read.
std::unique_ptr<RunRecords> open(const RecordSettings& records, const ImageInfo& image,
                                 FlashSettings& settings);
// Waits for the last records; a record left only in the spool or lost, a lost report line or
// a trace not whole turns `exitCode` into 1.
int finish(RunRecords& records, int exitCode);
} // namespace RecordOptions
