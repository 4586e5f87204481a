#pragma once

#include <QCommandLineOption>
#include <QList>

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
} // namespace LedgerOptions
