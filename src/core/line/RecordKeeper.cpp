#include "line/RecordKeeper.h"

#include "records/LedgerWriter.h"
#include "records/StatementGuard.h"
#include "values/Failure.h"

#include <QDeadlineTimer>
#include <QTimer>

RecordKeeper::RecordKeeper(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch)
    : m_url(std::move(url))
    , m_spoolPath(std::move(spoolPath))
    , m_note(std::move(note))
    , m_spoolWatch(std::move(spoolWatch))
    , m_guard(std::make_shared<StatementGuard>(Ledger::kStatementLimit))
    , m_context(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("ledger"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Connected while the boards flash, not when the first one ends; what an earlier run left
    // in the spool goes along. A ledger out of reach is told at the first record.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { retrySpool(); }, Qt::QueuedConnection);
}

RecordKeeper::~RecordKeeper() {
    finish();
}

void RecordKeeper::record(const BoardRecord& record) {
    QMetaObject::invokeMethod(
        m_context.get(), [this, record] { write(record); }, Qt::QueuedConnection);
}

bool RecordKeeper::isFlashedWith(const QString& mac, const QString& imageSha256,
                                 const QString& lot) {
    bool found = false;
    QMetaObject::invokeMethod(
        m_context.get(),
        [&] {
            try {
                found = writer().isFlashedWith(mac, imageSha256, lot);
            } catch (const Failure& failure) {
                m_note({RecordNote::Kind::LedgerNotAsked, mac, {}, 0, failure.text()});
            }
        },
        Qt::BlockingQueuedConnection);
    return found;
}

RecordKeeper::Left RecordKeeper::finish(std::chrono::milliseconds patience) {
    if (!m_thread.isRunning())
        return m_left;
    // Queued behind the records, so the thread ends once they are written.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            closeWriter();
            m_thread.quit();
        },
        Qt::QueuedConnection);
    const bool unbounded = patience == std::chrono::milliseconds::max();
    if (!m_thread.wait(unbounded ? QDeadlineTimer(QDeadlineTimer::Forever)
                                 : QDeadlineTimer(patience.count()))) {
        m_guard->abandon();
        m_thread.wait();
    }
    return m_left;
}

LedgerWriter& RecordKeeper::writer() {
    if (!m_writer)
        m_writer = std::make_unique<LedgerWriter>(m_url, m_spoolPath, m_guard);
    return *m_writer;
}

void RecordKeeper::write(const BoardRecord& record) {
    const LedgerWriteResult result = writer().write(record);
    if (result.destination == LedgerWriteResult::Destination::Nowhere)
        ++m_left.lost;
    if (const auto note = result.note())
        m_note(*note);
    if (result.destination == LedgerWriteResult::Destination::Spool)
        retrySpoolLater();
    tellSpoolHolds(spoolSize());
}

void RecordKeeper::retrySpoolLater() {
    if (m_retryPending)
        return;
    m_retryPending = true;
    QTimer::singleShot(kSpoolRetry, m_context.get(), [this] {
        m_retryPending = false;
        retrySpool();
    });
}

void RecordKeeper::retrySpool() {
    const SpoolSync synced = writer().sync();
    if (const auto note = synced.otherLedgersNote(); note && !m_otherLedgersTold) {
        m_otherLedgersTold = true;
        m_note(*note);
    }
    if (synced.sent > 0)
        m_note({RecordNote::Kind::SpoolSent, {}, m_spoolPath, synced.sent, {}});
    tellSpoolHolds(synced.left);
    if (synced.left > 0)
        retrySpoolLater();
}

qsizetype RecordKeeper::spoolSize() {
    try {
        return writer().spooled();
    } catch (const Failure&) {
        return m_spoolHeld;
    }
}

void RecordKeeper::tellSpoolHolds(qsizetype held) {
    if (held == m_spoolHeld)
        return;
    m_spoolHeld = held;
    if (m_spoolWatch)
        m_spoolWatch(held);
}

void RecordKeeper::closeWriter() {
    // A last try: the ledger may be back since the last retry.
    if (m_spoolHeld > 0)
        writer().sync();
    try {
        m_left.onlyInSpool = writer().spooled();
    } catch (const Failure& failure) {
        m_note({RecordNote::Kind::SpoolUnreadable, {}, m_spoolPath, 0, failure.text()});
    }
    m_writer.reset();
}
