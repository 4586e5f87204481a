#pragma once

#include "board/BoardRecord.h"
#include "board/RecordNote.h"
#include "ledger/LedgerUrl.h"
#include "ledger/PendingAnswer.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class LedgerWriter;
class SqliteLockWait;
class StatementGuard;

// The record keeper's thread and the work done on it: each record written through a
// LedgerWriter, the spool sent again every little while, the connection made and closed there
// as Qt SQL wants. The records handed over and not written yet are known, so that the keeper can
// keep them itself when the thread is held by a ledger that nothing can interrupt.
class KeeperThread {
public:
    using Note = std::function<void(const RecordNote& note)>;
    using SpoolWatch = std::function<void(qsizetype held)>;
    static constexpr std::chrono::seconds kSpoolRetry{5};

    struct Counts {
        qsizetype onlyInSpool = 0;
        qsizetype lost = 0; // in neither the ledger nor the spool
    };
    // What the thread had not written when it was left.
    struct Unwritten {
        std::vector<BoardRecord> records;
        qsizetype lost = 0; // by the thread, before
    };

    // Starts the thread, which connects to the ledger and sends what the spool holds.
    KeeperThread(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch);
    // Once the thread has ended.
    ~KeeperThread();
    KeeperThread(const KeeperThread&) = delete;
    KeeperThread& operator=(const KeeperThread&) = delete;

    const LedgerUrl& url() const { return m_url; }
    const std::shared_ptr<StatementGuard>& guard() const { return m_guard; }

    // Any thread; returns at once.
    void record(const BoardRecord& record);
    // Any other thread; waits for the answer while `stop` is not raised and the keeper goes on:
    // nullopt when not known.
    std::optional<bool> isFlashedWith(const QString& mac, const QString& imageSha256,
                                      const QString& lot, const StopSignal& stop);
    // The thread ends once the records queued before are written; questions asked after get no
    // answer.
    void close();
    bool waitForEnd(QDeadlineTimer deadline);
    // The statement in progress is cut, a wait for a lock ends, and every later statement is
    // refused: what is left goes to the spool, and the questions waiting get no answer.
    void abandon();
    // Once ended.
    Counts counts() const { return m_counts; }
    // The records not written yet, which the thread leaves alone from now on; it says nothing
    // more either, and answers no question.
    Unwritten leave();

private:
    struct Question {
        QString mac;
        QString imageSha256;
        QString lot;
    };

    LedgerWriter& writer();
    void answer(PendingAnswer& pending, const Question& question);
    void forget(const std::shared_ptr<PendingAnswer>& pending);
    // Under the lock: the questions waiting and those to come are left unanswered.
    void endQuestions();
    void write(const BoardRecord& record);
    void retrySpoolLater();
    void retrySpool();
    qsizetype spoolSize();
    void tellSpoolHolds(qsizetype held);
    void tell(const RecordNote& note);
    void closeWriter();

    const LedgerUrl m_url;
    const QString m_spoolPath;
    const Note m_note;
    const SpoolWatch m_spoolWatch;
    const std::shared_ptr<StatementGuard> m_guard;
    const std::shared_ptr<SqliteLockWait> m_locks;
    // Shared with the keeper.
    std::mutex m_mutex;
    std::vector<BoardRecord> m_unwritten;
    std::vector<std::shared_ptr<PendingAnswer>> m_questions;
    bool m_questionsEnded = false;
    bool m_left = false;
    qsizetype m_lost = 0;
    // The thread's alone.
    bool m_retryPending = false;
    qsizetype m_spoolHeld = 0;
    bool m_otherLedgersTold = false;
    Counts m_counts;
    QThread m_thread;
    std::unique_ptr<QObject> m_context;     // lives on m_thread: what queued calls run in
    std::unique_ptr<LedgerWriter> m_writer; // made, used and closed on m_thread only
};
