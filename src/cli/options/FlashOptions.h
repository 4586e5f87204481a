#pragma once

#include "options/Parsed.h"
#include "production/BoardRun.h"

#include <QCommandLineParser>

// The download's options, shared by `flash` and `station`: the speeds, the waits, the reset,
// the report, and what a full flash does beyond the transfer (the reset before, the erase, the
// gain table and its backup, the erase time-out).
namespace FlashOptions {
QList<QCommandLineOption> options();
// Everything but the image; the report's path is left to whoever opens the report.
Parsed<FlashSettings> read(const QCommandLineParser& parser);
} // namespace FlashOptions
