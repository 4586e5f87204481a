#include "ledger/RecordKeeper.h"

#include "ledger/LedgerWriter.h"
#include "sql/SqliteLockWait.h"
#include "sql/StatementGuard.h"
#include "values/Failure.h"

namespace {
// How long an abandoned thread has to write what it holds to the spool: cut statements and
// lock waits end at once, so only a connect keeps it longer.
constexpr std::chrono::milliseconds kAbandonGrace{300};
// How long the spool may be locked by another process when the records are kept here.
constexpr std::chrono::milliseconds kSpoolLockWait{300};

// Threads a ledger still holds are never destroyed, as a running QThread must not be: the
// process's end stops them where they wait, inside the client library.
void keepUntilExit(std::unique_ptr<KeeperThread> thread) {
    static std::mutex mutex;
    static auto* threads = new std::vector<std::unique_ptr<KeeperThread>>();
    const std::lock_guard lock(mutex);
    threads->push_back(std::move(thread));
}
} // namespace

RecordKeeper::RecordKeeper(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch)
    : m_spoolPath(spoolPath)
    , m_note(note)
    , m_thread(std::make_unique<KeeperThread>(std::move(url), std::move(spoolPath), std::move(note),
                                              std::move(spoolWatch))) {}

RecordKeeper::~RecordKeeper() {
    finish();
}

void RecordKeeper::record(const BoardRecord& record) {
    m_thread->record(record);
}

bool RecordKeeper::isFlashedWith(const QString& mac, const QString& imageSha256, const QString& lot,
                                 const StopSignal& stop) {
    return m_thread->isFlashedWith(mac, imageSha256, lot, stop).value_or(false);
}

RecordKeeper::Left RecordKeeper::finish(std::chrono::milliseconds patience) {
    if (!m_thread)
        return m_left;
    m_thread->close();
    const bool unbounded = patience == std::chrono::milliseconds::max();
    if (!m_thread->waitForEnd(unbounded ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(patience.count()))) {
        m_thread->abandon();
        if (!m_thread->waitForEnd(QDeadlineTimer(kAbandonGrace.count()))) {
            m_left = leaveThread();
            return m_left;
        }
    }
    const KeeperThread::Counts counts = m_thread->counts();
    m_left = {counts.onlyInSpool, counts.lost};
    m_thread.reset();
    return m_left;
}

RecordKeeper::Left RecordKeeper::leaveThread() {
    const KeeperThread::Unwritten unwritten = m_thread->leave();
    LedgerWriter spool(m_thread->url(), m_spoolPath, m_thread->guard(),
                       std::make_shared<SqliteLockWait>(kSpoolLockWait));
    const LedgerFailure reason(m_thread->url().displayText(), m_thread->guard()->cutReason());
    Left left{0, unwritten.lost};
    for (const BoardRecord& record : unwritten.records) {
        const LedgerWriteResult result = spool.keepInSpool(record, reason);
        if (result.destination == LedgerWriteResult::Destination::Nowhere)
            ++left.lost;
        if (const auto note = result.note())
            m_note(*note);
    }
    try {
        left.onlyInSpool = spool.spooled();
    } catch (const Failure& failure) {
        m_note({RecordNote::Kind::SpoolUnreadable, {}, m_spoolPath, 0, failure.text()});
    }
    keepUntilExit(std::move(m_thread));
    return left;
}
