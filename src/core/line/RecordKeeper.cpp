#include "line/RecordKeeper.h"

#include "records/LedgerWriter.h"
#include "records/StatementGuard.h"
#include "values/Failure.h"

#include <QDeadlineTimer>

RecordKeeper::RecordKeeper(LedgerUrl url, QString spoolPath, Note note)
    : m_url(std::move(url))
    , m_spoolPath(std::move(spoolPath))
    , m_note(std::move(note))
    , m_guard(std::make_shared<StatementGuard>(Ledger::kStatementLimit))
    , m_context(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("ledger"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // Connected while the boards flash, not when the first one ends; what an earlier run left
    // in the spool goes along. A ledger out of reach is told at the first record.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            if (const QString note = writer().sync().otherLedgersNote(); !note.isEmpty())
                m_note(note);
        },
        Qt::QueuedConnection);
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
                m_note(QStringLiteral("cannot ask the ledger whether %1 is flashed already, so "
                                      "it is flashed: %2")
                           .arg(mac, failure.text()));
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
    if (const QString message = result.message(); !message.isEmpty())
        m_note(message);
}

void RecordKeeper::closeWriter() {
    try {
        m_left.onlyInSpool = writer().spooled();
    } catch (const Failure& failure) {
        m_note(failure.text());
    }
    m_writer.reset();
}
