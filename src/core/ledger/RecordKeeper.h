#pragma once

#include "ledger/KeeperThread.h"

#include <chrono>
#include <memory>

// Writes each finished board's record to the ledger on a thread of its own, so that a slow or
// absent ledger never holds up the boards. Records the spool took are sent again every little
// while, so that a ledger that was only down gets them back without anyone asking. Ending is
// bounded when asked: a ledger that no one can interrupt (a connect to a server that accepted
// and went silent) keeps its thread, never the caller.
class RecordKeeper {
public:
    // Called on the keeper's thread (or the one finishing) with what a write has to say (the
    // spool taking a record).
    using Note = KeeperThread::Note;
    // Called on the keeper's thread with the number of records the spool holds, each time it
    // changes.
    using SpoolWatch = KeeperThread::SpoolWatch;

    RecordKeeper(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch = {});
    ~RecordKeeper();
    RecordKeeper(const RecordKeeper&) = delete;
    RecordKeeper& operator=(const RecordKeeper&) = delete;

    const QString& spoolPath() const { return m_spoolPath; }

    // Any thread; returns at once.
    void record(const BoardRecord& record);
    // Any other thread: whether the board's latest attempt in the ledger flashed this image (in
    // this lot, when given), asked after the records queued before. False when the ledger
    // cannot be asked (noted), and at once when `stop` is raised or the keeper gives up.
    bool isFlashedWith(const QString& mac, const QString& imageSha256, const QString& lot,
                       const StopSignal& stop);
    // What did not reach the ledger.
    struct Left {
        qsizetype onlyInSpool = 0;
        qsizetype lost = 0; // in neither the ledger nor the spool
    };
    // Waits for every queued record and ends the thread. Once `patience` is over, the ledger's
    // statement in progress is cut and the records still queued go to the spool; a thread that
    // does not end at once then is left to the process's end, and its records are spooled here.
    // Idempotent.
    Left finish(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

private:
    Left leaveThread();

    QString m_spoolPath;
    Note m_note;
    std::unique_ptr<KeeperThread> m_thread;
    Left m_left;
};
