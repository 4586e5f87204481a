/*
 * Runs all work on a ledger as queued calls on one thread, so records, questions and spool retries
 * take turns in the order they were queued. What callers share with that thread, such as the
 * unwritten records and waiting questions, is touched under one mutex, which is released before a
 * ledger is written to or asked. An orderly end is close(), then waitForEnd(), then counts().
 * abandon() and leave() act directly instead of queueing, so they work while the thread is stuck
 * in a statement.
 */
#include "ledger/KeeperThread.h"

#include "ledger/LedgerWriter.h"
#include "sql/SqliteLockWait.h"
#include "sql/StatementGuard.h"
#include "values/Failure.h"

#include <QTimer>
#include <algorithm>

KeeperThread::KeeperThread(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch)
    : m_url(std::move(url))
    , m_spoolPath(std::move(spoolPath))
    , m_note(std::move(note))
    , m_spoolWatch(std::move(spoolWatch))
    , m_guard(std::make_shared<StatementGuard>(Ledger::kStatementLimit))
    , m_locks(std::make_shared<SqliteLockWait>())
    , m_context(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("ledger"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Connected while the boards flash, not when the first one ends; what an earlier run left
    // in the spool goes along. A ledger out of reach is told at the first record.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { retrySpool(); }, Qt::QueuedConnection);
}

KeeperThread::~KeeperThread() = default;

void KeeperThread::record(const BoardRecord& record) {
    {
        // Listed before the call is queued, so write() finds it there and a leave() in between
        // still returns it.
        const std::lock_guard lock(m_mutex);
        m_unwritten.push_back(record);
    }
    QMetaObject::invokeMethod(
        m_context.get(), [this, record] { write(record); }, Qt::QueuedConnection);
}

std::optional<bool> KeeperThread::isFlashedWith(const QString& mac, const QString& imageSha256,
                                                const QString& lot, const StopSignal& stop) {
    // Shared with the queued call, which may run after a stopped caller has returned.
    auto pending = std::make_shared<PendingAnswer>();
    {
        const std::lock_guard lock(m_mutex);
        // Checked under the lock that adds the question: none can slip in after endQuestions() and
        // wait for an answer nobody gives.
        if (m_questionsEnded)
            return std::nullopt;
        m_questions.push_back(pending);
    }
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, pending, question = Question{mac, imageSha256, lot}] { answer(*pending, question); },
        Qt::QueuedConnection);
    const std::optional<bool> found = pending->waitFor(stop);
    forget(pending);
    return found;
}

void KeeperThread::close() {
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            closeWriter();
            {
                const std::lock_guard lock(m_mutex);
                // Before the quit, as a question queued behind this call might never be run.
                endQuestions();
            }
            m_thread.quit();
        },
        Qt::QueuedConnection);
}

bool KeeperThread::waitForEnd(QDeadlineTimer deadline) {
    return m_thread.wait(deadline);
}

void KeeperThread::abandon() {
    {
        const std::lock_guard lock(m_mutex);
        // Waiting boards are released first, without waiting for the cut to take effect.
        endQuestions();
    }
    m_guard->abandon();
    m_locks->stop();
}

// A record whose write is under way is returned too, though the thread may still finish writing
// it.
KeeperThread::Unwritten KeeperThread::leave() {
    const std::lock_guard lock(m_mutex);
    m_left = true;
    endQuestions();
    return {std::move(m_unwritten), m_lost};
}

// A board that no longer waits, stopped or answered, is not asked about.
void KeeperThread::answer(PendingAnswer& pending, const Question& question) {
    if (!pending.awaited())
        return;
    try {
        pending.give(writer().isFlashedWith(question.mac, question.imageSha256, question.lot));
    } catch (const LedgerFailure& failure) {
        if (pending.awaited())
            tell({RecordNote::Kind::LedgerNotAsked,
                  question.mac,
                  {},
                  0,
                  failure.message(),
                  failure.ledger(),
                  {},
                  failure.cut()});
        // Given on failure as well, or the board would wait until stopped.
        pending.give(std::nullopt);
    }
}

void KeeperThread::forget(const std::shared_ptr<PendingAnswer>& pending) {
    const std::lock_guard lock(m_mutex);
    m_questions.erase(std::remove(m_questions.begin(), m_questions.end(), pending),
                      m_questions.end());
}

void KeeperThread::endQuestions() {
    m_questionsEnded = true;
    for (const auto& pending : m_questions)
        pending->give(std::nullopt);
    m_questions.clear();
}

LedgerWriter& KeeperThread::writer() {
    // Made at the first call on the thread, since a Qt SQL connection belongs to the thread that
    // opened it.
    if (!m_writer)
        m_writer = std::make_unique<LedgerWriter>(m_url, m_spoolPath, m_guard, m_locks);
    return *m_writer;
}

void KeeperThread::write(const BoardRecord& record) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_left)
            return;
    }
    const LedgerWriteResult result = writer().write(record);
    {
        const std::lock_guard lock(m_mutex);
        const auto written =
            std::find_if(m_unwritten.begin(), m_unwritten.end(), [&](const BoardRecord& unwritten) {
                return unwritten.attemptKey == record.attemptKey;
            });
        // Not found when leave() took the list during the write.
        if (written != m_unwritten.end())
            m_unwritten.erase(written);
        if (result.destination == LedgerWriteResult::Destination::Nowhere)
            ++m_lost;
    }
    if (const auto note = result.note())
        tell(*note);
    if (result.destination == LedgerWriteResult::Destination::Spool)
        retrySpoolLater();
    tellSpoolHolds(spoolSize());
}

void KeeperThread::retrySpoolLater() {
    // One timer at a time: three records spooled within five seconds share one retry.
    if (m_retryPending)
        return;
    m_retryPending = true;
    QTimer::singleShot(kSpoolRetry, m_context.get(), [this] {
        // Cleared first, so that retrySpool() can set the next timer.
        m_retryPending = false;
        retrySpool();
    });
}

void KeeperThread::retrySpool() {
    const SpoolSync synced = writer().sync();
    if (const auto note = synced.otherLedgersNote(); note && !m_otherLedgersTold) {
        m_otherLedgersTold = true;
        tell(*note);
    }
    // With 3 sent and 4 left, the note says 3, the watch hears 4 and another retry follows.
    if (synced.sent > 0)
        tell({RecordNote::Kind::SpoolSent, {}, m_spoolPath, synced.sent, {}});
    tellSpoolHolds(synced.left);
    if (synced.left > 0)
        retrySpoolLater();
}

qsizetype KeeperThread::spoolSize() {
    try {
        return writer().spooled();
    } catch (const Failure&) {
        // The last known count, so tellSpoolHolds() sees no change and stays silent.
        return m_spoolHeld;
    }
}

void KeeperThread::tellSpoolHolds(qsizetype held) {
    if (held == m_spoolHeld)
        return;
    m_spoolHeld = held;
    const std::lock_guard lock(m_mutex);
    // Called with the mutex held: a watch that calls record() or leave() would deadlock.
    if (m_spoolWatch && !m_left)
        m_spoolWatch(held);
}

// Held under the lock, so that once the keeper has left the thread no word comes after.
void KeeperThread::tell(const RecordNote& note) {
    const std::lock_guard lock(m_mutex);
    if (!m_left)
        m_note(note);
}

void KeeperThread::closeWriter() {
    // A last try: the ledger may be back since the last retry.
    if (m_spoolHeld > 0)
        writer().sync();
    try {
        m_counts.onlyInSpool = writer().spooled();
    } catch (const Failure& failure) {
        tell({RecordNote::Kind::SpoolUnreadable, {}, m_spoolPath, 0, failure.text()});
    }
    // Read without the lock, as only this thread changes it.
    m_counts.lost = m_lost;
    // Destroyed here, on its own thread, not by the destructor on another.
    m_writer.reset();
}
