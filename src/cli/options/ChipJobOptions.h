#pragma once

#include "options/Parsed.h"
#include "production/BoardRun.h"

#include <QCommandLineParser>
#include <vector>

// The options of a run on the chip's bootloader, shared by the chip commands and the download:
// the console speed the chip runs at, the wait for its bootloader and the RTS pulse after; and,
// where a command erases or overwrites the gain table, the erase time-out and the table's backup.
namespace ChipJobOptions {
// A read of some options into the settings read so far.
using Read = Parsed<FlashSettings> (*)(const QCommandLineParser& parser, FlashSettings settings);
// Each read in turn, in the order their usage errors are reported: the first refusal is the
// one shown.
Parsed<FlashSettings> readInTurn(const QCommandLineParser& parser, const std::vector<Read>& reads);

QList<QCommandLineOption>
options(const QString& syncTimeoutText = "Seconds to wait for the chip's restart into its "
                                         "bootloader.");
// Fills the console speed, the sync time-out and the reset of `settings`.
Parsed<FlashSettings> read(const QCommandLineParser& parser, FlashSettings settings);

// --json: the run's facts as one object on standard output.
QList<QCommandLineOption> json();

QList<QCommandLineOption> eraseTimeout();
Parsed<FlashSettings> readEraseTimeout(const QCommandLineParser& parser, FlashSettings settings);

QList<QCommandLineOption> gainBackup();
// The backup file's path, never empty.
Parsed<QString> readGainBackup(const QCommandLineParser& parser);
} // namespace ChipJobOptions
