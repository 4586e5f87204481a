#include "line/RecordKeeper.h"

#include "records/LedgerWriter.h"
#include "values/Failure.h"

#include <QTimer>

RecordKeeper::RecordKeeper(LedgerUrl url, QString spoolPath, Note note, SpoolWatch spoolWatch)
    : m_url(std::move(url))
    , m_spoolPath(std::move(spoolPath))
    , m_note(std::move(note))
    , m_spoolWatch(std::move(spoolWatch))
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
                m_note(QStringLiteral("cannot ask the ledger whether %1 is flashed already, so "
                                      "it is flashed: %2")
                           .arg(mac, failure.text()));
            }
        },
        Qt::BlockingQueuedConnection);
    return found;
}

RecordKeeper::Left RecordKeeper::finish() {
    if (!m_thread.isRunning())
        return m_left;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { closeWriter(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    return m_left;
}

LedgerWriter& RecordKeeper::writer() {
    if (!m_writer)
        m_writer = std::make_unique<LedgerWriter>(m_url, m_spoolPath);
    return *m_writer;
}

void RecordKeeper::write(const BoardRecord& record) {
    const LedgerWriteResult result = writer().write(record);
    if (result.destination == LedgerWriteResult::Destination::Nowhere)
        ++m_left.lost;
    if (const QString message = result.message(); !message.isEmpty())
        m_note(message);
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
    if (synced.sent > 0)
        m_note(QStringLiteral("%1 records kept in %2 sent to the ledger")
                   .arg(synced.sent)
                   .arg(m_spoolPath));
    tellSpoolHolds(synced.left);
    if (synced.left > 0)
        retrySpoolLater();
}

qsizetype RecordKeeper::spoolSize() {
    try {
        return writer().spool().size();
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
        m_left.onlyInSpool = writer().spool().size();
    } catch (const Failure& failure) {
        m_note(failure.text());
    }
    m_writer.reset();
}
