#pragma once

#include "BoardRun.h"

#include <QCommandLineParser>
#include <optional>

// The options that choose what a flash does beyond the transfer: the reset before, the
// erase, the gain table and its backup, the erase time-out.
namespace FlashProcedureOptions {
void add(QCommandLineParser& parser);
// Fills `settings`; returns a usage error text when an option is malformed.
std::optional<QString> read(const QCommandLineParser& parser, FlashSettings& settings);

// The two shared with the chip commands.
void addEraseTimeout(QCommandLineParser& parser);
void addGainBackup(QCommandLineParser& parser);
std::optional<QString> readEraseTimeout(const QCommandLineParser& parser, FlashSettings& settings);
} // namespace FlashProcedureOptions
