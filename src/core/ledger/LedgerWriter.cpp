/*
 * Offers each record to the ledger first and falls back to the spool file, then turns the outcome
 * into a note for the user. A write that succeeds goes on to send the spool's rows over the same
 * connection, while one that fails hands the record and the failure to keepInSpool. The connection
 * is opened on first use by ledger() and shared by write, sync and isFlashedWith, whose failure
 * handlers drop it so that the next call opens a new one.
 */
#include "ledger/LedgerWriter.h"

#include "ledger/Ledger.h"
#include "values/Failure.h"

#include <QFileInfo>

namespace {
// The spool's rows that stayed when the ledger took the new record; none when all went.
std::optional<RecordNote> spoolNotSent(const LedgerWriteResult& result) {
    if (result.spoolRefused.isEmpty() && result.spoolProblem.isEmpty())
        return std::nullopt;
    RecordNote note{RecordNote::Kind::SpoolNotSent, {}, result.spoolPath, 0, result.spoolProblem};
    note.refusedRows = result.spoolRefused;
    return note;
}
} // namespace

std::optional<RecordNote> LedgerWriteResult::note() const {
    switch (destination) {
    case Destination::Ledger:
        return spoolNotSent(*this);
    case Destination::Spool:
        return RecordNote{
            RecordNote::Kind::RecordSpooled, {}, spoolPath, 0, reason, ledger, {}, cut};
    case Destination::Nowhere:
        break;
    }
    return RecordNote{
        RecordNote::Kind::RecordLost, {}, spoolPath, 0, reason, ledger, spoolFailure, cut};
}

std::optional<RecordNote> SpoolSync::otherLedgersNote() const {
    if (forOtherLedgers == 0)
        return std::nullopt;
    return RecordNote{RecordNote::Kind::SpoolForOtherLedgers, {}, {}, forOtherLedgers, {}};
}

qsizetype LedgerWriter::spooled() const {
    return m_spool.sizeFor(m_url);
}

// m_spool is declared before m_locks, so it copies `locks` before the last initializer moves from
// it; with the members in the other order the spool would get a null pointer. The path is made
// absolute here, so a later change of working directory does not move the spool.
LedgerWriter::LedgerWriter(const LedgerUrl& url, const QString& spoolPath,
                           std::shared_ptr<StatementGuard> guard,
                           std::shared_ptr<SqliteLockWait> locks)
    : m_url(url)
    , m_spool(QFileInfo(spoolPath).absoluteFilePath(), locks)
    , m_guard(std::move(guard))
    , m_locks(std::move(locks)) {}

LedgerWriter::~LedgerWriter() = default;

// Called inside the callers' try blocks, so a failure while opening reaches the same handler as
// one from the statement.
Ledger& LedgerWriter::ledger() {
    if (!m_ledger)
        m_ledger = std::make_unique<Ledger>(m_url, m_guard, Ledger::Access::ReadWrite, m_locks);
    return *m_ledger;
}

// The new record is written before the spooled ones: it never waits on them.
LedgerWriteResult LedgerWriter::write(const BoardRecord& record) {
    try {
        ledger().write(record);
    } catch (const LedgerFailure& failure) {
        m_ledger.reset();
        return keepInSpool(record, failure);
    }
    LedgerWriteResult result;
    result.spoolPath = m_spool.path();
    try {
        // The count and the refusals are set only when sendTo returns. When it throws,
        // spoolProblem alone tells of it; the new record is in the ledger by then, so the
        // destination stays Ledger.
        const Spool::Sent sent = m_spool.sendTo(ledger());
        result.spooledSent = sent.sent;
        result.spoolRefused = sent.refused;
    } catch (const Failure& failure) {
        m_ledger.reset();
        result.spoolProblem = failure.text();
    }
    return result;
}

LedgerWriteResult LedgerWriter::keepInSpool(const BoardRecord& record, const LedgerFailure& why) {
    LedgerWriteResult result;
    result.spoolPath = m_spool.path();
    result.ledger = why.ledger();
    result.reason = why.message();
    result.cut = why.cut();
    try {
        m_spool.add(record, m_url);
        result.destination = LedgerWriteResult::Destination::Spool;
    } catch (const Failure& spoolFailure) {
        result.destination = LedgerWriteResult::Destination::Nowhere;
        result.spoolFailure = spoolFailure.text();
    }
    return result;
}

SpoolSync LedgerWriter::sync() {
    SpoolSync result;
    try {
        const Spool::Sent sent = m_spool.sendTo(ledger());
        result.sent = sent.sent;
        result.forOtherLedgers = sent.forOtherLedgers;
        result.error = SpoolRowRefused::english(sent.refused, QStringLiteral("\n"));
    } catch (const Failure& failure) {
        m_ledger.reset();
        result.error = failure.text();
    }
    // Counted in a try of its own, so `left` is filled in even when sending failed. Of 7 rows, 2
    // for other ledgers and 1 refused, sync gives sent 4, forOtherLedgers 2 and left 1.
    try {
        result.left = m_spool.sizeFor(m_url);
    } catch (const Failure& failure) {
        result.error = failure.text();
    }
    return result;
}

bool LedgerWriter::isFlashedWith(const QString& mac, const QString& imageSha256,
                                 const QString& lot) {
    try {
        return ledger().isFlashedWith(mac, imageSha256, lot);
    } catch (const Failure&) {
        m_ledger.reset();
        throw;
    }
}
