#pragma once

#include "board/BoardRecord.h"
#include "board/RecordNote.h"
#include "ledger/Ledger.h"
#include "ledger/LedgerUrl.h"
#include "ledger/Spool.h"
#include "sql/StatementGuard.h"

#include <memory>
#include <optional>

// Where a finished board's record went.
struct LedgerWriteResult {
    enum class Destination { Ledger, Spool, Nowhere };

    Destination destination = Destination::Ledger;
    QString ledger;       // the ledger that did not take it, without its password
    QString reason;       // what that ledger said
    QString spoolFailure; // why the spool did not take it either
    QString spoolPath;    // absolute
    int spooledSent = 0;  // older records sent from the spool along with this one
    // Why they could not be, when the ledger took this one: the rows it refused, or why the
    // spool itself failed.
    QList<SpoolRowRefused> spoolRefused;
    QString spoolProblem;
    // Why the guard cut the ledger short, when it did: `reason` as a fact.
    std::optional<StatementCut> cut;

    // What the user must know; none when the ledger took the record and the spool's.
    std::optional<RecordNote> note() const;
};

struct SpoolSync {
    int sent = 0;
    qsizetype left = 0;            // for this ledger
    qsizetype forOtherLedgers = 0; // left alone
    std::optional<RecordNote> otherLedgersNote() const;
    QString error; // empty when every record was sent
};

// Writes each finished board's record to the ledger, or else to the spool, and sends what the
// spool holds at the next write the ledger takes. One writer per thread; the connection is kept
// between writes and made again after a failure. Each statement has a time limit; a record
// whose write is cut short, or comes once the guard is abandoned, goes to the spool. SQLite
// files, the ledger's and the spool's, wait for another process's lock as `locks` says.
class LedgerWriter {
public:
    LedgerWriter(const LedgerUrl& url, const QString& spoolPath,
                 std::shared_ptr<StatementGuard> guard =
                     std::make_shared<StatementGuard>(Ledger::kStatementLimit),
                 std::shared_ptr<SqliteLockWait> locks = std::make_shared<SqliteLockWait>());
    ~LedgerWriter();

    const LedgerUrl& url() const { return m_url; }
    const Spool& spool() const { return m_spool; }

    LedgerWriteResult write(const BoardRecord& record);
    // Keeps the record in the spool without asking the ledger, which did not take it for
    // `why`.
    LedgerWriteResult keepInSpool(const BoardRecord& record, const LedgerFailure& why);
    // Sends the spool's records meant for this ledger to it.
    SpoolSync sync();
    // Records waiting in the spool for this ledger.
    qsizetype spooled() const;
    // Throws Failure when the ledger cannot be asked.
    bool isFlashedWith(const QString& mac, const QString& imageSha256, const QString& lot);

private:
    Ledger& ledger();

    LedgerUrl m_url;
    Spool m_spool;
    std::shared_ptr<StatementGuard> m_guard;
    std::shared_ptr<SqliteLockWait> m_locks;
    std::unique_ptr<Ledger> m_ledger;
};
