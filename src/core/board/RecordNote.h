#pragma once

#include "board/SpoolRowRefused.h"
#include "sql/StatementCut.h"
#include "values/Failure.h"

#include <QList>
#include <QString>
#include <optional>

// What a run's records have to tell the user: a report line or a trace not written, the spool
// taking a row or sending it on, a ledger that could not be asked. The facts only; each face
// words them in its own language. The words of whoever failed (the system, the ledger's
// server) stay as they were written.
struct RecordNote {
    enum class Kind {
        TraceNotWhole,        // detail: what the trace lacks
        ReportNotOpened,      // path: the report file; detail: why it could not be opened
        ReportLineLost,       // subject: the board's port; path: the report file
        LedgerNotAsked,       // subject: the board's MAC; the board is flashed anyway
        RecordSpooled,        // path: the spool; detail: why the ledger did not take it
        RecordLost,           // path: the spool; detail, spoolDetail: why neither took it
        SpoolNotSent,         // path: the spool; refusedRows, else detail: why its rows stay
        SpoolSent,            // count rows of the spool at path went to the ledger
        SpoolForOtherLedgers, // count rows in the spool wait for another ledger
        SpoolUnreadable,      // detail: why the spool could not be counted
    };

    Kind kind;
    QString subject;
    QString path;
    qsizetype count = 0;
    QString detail;
    QString ledger = {};      // the ledger that said `detail`, when it is a ledger's words
    QString spoolDetail = {}; // what the spool said when it failed too
    std::optional<StatementCut> cut = {};    // when `detail` is the guard's, not the ledger's
    QList<SpoolRowRefused> refusedRows = {}; // the spool's rows the ledger refused, each named

    // As the command line prints it.
    QString english() const;
};

// A note that means the run cannot go on; its text is the note's English.
class RecordNoteFailure : public Failure {
public:
    explicit RecordNoteFailure(const RecordNote& note)
        : Failure(note.english())
        , m_note(note) {}

    const RecordNote& note() const { return m_note; }

private:
    RecordNote m_note;
};
