#pragma once

#include <QStringList>

// `tarnwell-cli ledger stats|export|show|sync`: the production records read back, and the spool
// sent. The arguments start with "tarnwell-cli ledger"; returns the exit status.
int runLedgerCommand(const QStringList& arguments);
