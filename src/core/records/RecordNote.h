#pragma once

#include <QString>

// What a run's records have to tell the user: a report line or a trace not written, the spool
// taking a row or sending it on, a ledger that could not be asked. The facts only; each face
// words them in its own language. The words of whoever failed (the system, the ledger's
// server) stay as they were written.
struct RecordNote {
    enum class Kind {
        TraceNotWhole,        // detail: what the trace lacks
        ReportLineLost,       // subject: the board's port; path: the report file
        LedgerNotAsked,       // subject: the board's MAC; the board is flashed anyway
        RecordSpooled,        // path: the spool; detail: why the ledger did not take it
        RecordLost,           // detail: why neither the ledger nor the spool took it
        SpoolNotSent,         // path: the spool; detail: why its rows stay there
        SpoolSent,            // count rows of the spool at path went to the ledger
        SpoolForOtherLedgers, // count rows in the spool wait for another ledger
        SpoolUnreadable,      // detail: why the spool could not be counted
    };

    Kind kind;
    QString subject;
    QString path;
    qsizetype count = 0;
    QString detail;

    // As the command line prints it.
    QString english() const;
};
