#pragma once

#include "figures/LedgerStats.h"
#include "ledger/Ledger.h"
#include "options/CommandLine.h"
#include "values/Failure.h"

#include <QString>

// What the ledger commands do once their command line is read; each returns the exit status.
namespace LedgerRuns {
// Runs `use` on the ledger opened for reading only; a failure on the way is status 1 with its
// text.
template <typename Use> int reading(const LedgerUrl& url, Use use) {
    try {
        Ledger ledger(url, Ledger::Access::ReadOnly);
        return use(ledger);
    } catch (const Failure& failure) {
        CommandLine::printNote(failure.text());
        return 1;
    }
}

// The attempts the filter lets through as CSV to `target` ("-": standard output).
int exportCsv(Ledger& ledger, const QString& target, const LedgerFilter& filter);
// Written beside the target and renamed over it, so a reader never sees half a report.
int writeHtml(const QString& target, const QString& html);
} // namespace LedgerRuns
