#pragma once

#include "figures/LedgerStats.h"
#include "ledger/LedgerUrl.h"
#include "options/Parsed.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <optional>

// The options of `tarnwell-cli ledger stats|export|show|report|sync`: the production records read
// back, and the spool sent. Their runs are in Commands.h.
namespace LedgerOptions {
// Every ledger command's: where the ledger is.
QList<QCommandLineOption> ledger();
// Which attempts stats, export and report look at.
QList<QCommandLineOption> filters();
QList<QCommandLineOption> stats();
QList<QCommandLineOption> exportCsv();
QList<QCommandLineOption> report();
QList<QCommandLineOption> sync();

// The URL given with --ledger; `command` names who needs it when it is missing.
Parsed<LedgerUrl> readLedger(const QCommandLineParser& parser, const QString& command);
// The attempts a stats, export or report run looks at.
Parsed<LedgerFilter> readFilter(const QCommandLineParser& parser);
Parsed<StatsQuery> readStatsQuery(const QCommandLineParser& parser);
// A file written with `option` over the ledger or the spool would destroy the very records it
// holds.
std::optional<UsageError> outputClash(const QCommandLineParser& parser, const QString& option);
} // namespace LedgerOptions
