#pragma once

#include "commands/CommandTable.h"

// What each command of the table does with its parsed command line; each returns the exit
// status.
namespace Commands {
int listPorts(const Invocation& invocation);
int monitor(const Invocation& invocation);
int flash(const Invocation& invocation);
int station(const Invocation& invocation);

// The commands on a chip that runs its firmware: each restarts the chip into its bootloader
// first and ends with an RTS pulse unless --no-reset.
int mac(const Invocation& invocation);
int erase(const Invocation& invocation);
int gainRead(const Invocation& invocation);
int gainWrite(const Invocation& invocation);

// The production records read back, and the spool sent.
int ledgerStats(const Invocation& invocation);
int ledgerExport(const Invocation& invocation);
int ledgerShow(const Invocation& invocation);
int ledgerReport(const Invocation& invocation);
int ledgerSync(const Invocation& invocation);

// A board's trace of its line, summed up.
int traceSummary(const Invocation& invocation);
} // namespace Commands
