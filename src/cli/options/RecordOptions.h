#pragma once

#include "line/BoardRun.h"
#include "line/RecordKeeper.h"
#include "options/Parsed.h"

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
};

// The labels, into the settings every board copies.
Parsed<FlashSettings> readLabels(const QCommandLineParser& parser, FlashSettings settings);
Parsed<RecordSettings> read(const QCommandLineParser& parser);

// Nothing without a ledger; its notes go to standard error.
std::unique_ptr<RecordKeeper> keeperFor(const RecordSettings& records);
// With --skip-flashed, each board asks the keeper once its MAC is read.
void askBeforeFlashing(RecordKeeper& keeper, const QByteArray& imageSha256,
                       FlashSettings& settings);
// Waits for the last records; a record left only in the spool turns `exitCode` into 1.
int finish(RecordKeeper* keeper, int exitCode);
} // namespace RecordOptions
