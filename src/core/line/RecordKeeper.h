#pragma once

#include "records/BoardRecord.h"
#include "records/LedgerUrl.h"
#include "records/RecordNote.h"

#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>

class LedgerWriter;
class StatementGuard;

// Writes each finished board's record through a LedgerWriter on a thread of its own, so that a
// slow or absent ledger never holds up the boards; the ledger's connection lives on that
// thread, as Qt SQL wants. Records the spool took are sent again every little while, so that
// a ledger that was only down gets them back without anyone asking.
class RecordKeeper {
public:
    // Called on the keeper's thread with what a write has to say (the spool taking a record).
    using Note = std::function<void(const RecordNote& note)>;
    // Called on the keeper's thread with the number of records the spool holds, each time it
    // changes.
    using SpoolWatch = std::function<void(qsizetype held)>;
    static constexpr std::chrono::seconds kSpoolRetry{5};

    RecordKeeper(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch = {});
    ~RecordKeeper();
    RecordKeeper(const RecordKeeper&) = delete;
    RecordKeeper& operator=(const RecordKeeper&) = delete;

    const QString& spoolPath() const { return m_spoolPath; }

    // Any thread; returns at once.
    void record(const BoardRecord& record);
    // Any other thread: whether the board's latest attempt in the ledger flashed this image (in
    // this lot, when given), asked after the records queued before. False when the ledger
    // cannot be asked (noted).
    bool isFlashedWith(const QString& mac, const QString& imageSha256, const QString& lot);
    // What did not reach the ledger.
    struct Left {
        qsizetype onlyInSpool = 0;
        qsizetype lost = 0; // in neither the ledger nor the spool
    };
    // Waits for every queued record and ends the thread. Once `patience` is over, the ledger's
    // statement in progress is cut and the records still queued go to the spool. Idempotent.
    Left finish(std::chrono::milliseconds patience = std::chrono::milliseconds::max());

private:
    LedgerWriter& writer();
    void write(const BoardRecord& record);
    void closeWriter();
    void retrySpoolLater();
    void retrySpool();
    qsizetype spoolSize();
    void tellSpoolHolds(qsizetype held);

    LedgerUrl m_url;
    QString m_spoolPath;
    Note m_note;
    SpoolWatch m_spoolWatch;
    std::shared_ptr<StatementGuard> m_guard;
    // Keeper's thread only.
    bool m_retryPending = false;
    qsizetype m_spoolHeld = 0;
    bool m_otherLedgersTold = false;
    QThread m_thread;
    std::unique_ptr<QObject> m_context;     // lives on m_thread: what queued calls run in
    std::unique_ptr<LedgerWriter> m_writer; // made, used and closed on m_thread only
    Left m_left;
};
