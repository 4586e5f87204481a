#pragma once

#include "board/BoardRecord.h"
#include "figures/LedgerStats.h"
#include "ledger/LedgerFailure.h"
#include "ledger/LedgerUrl.h"
#include "sql/SqlSupport.h"
#include "sql/SqliteLockWait.h"
#include "sql/StatementGuard.h"
#include "values/Failure.h"

#include <QList>
#include <memory>

class QIODevice;

// The production records of one database: one row per board attempt in `boards`. A Ledger is
// one connection and, as Qt SQL wants, belongs to the thread that made it. Every failure is a
// LedgerFailure naming the ledger and the reason, never a password. A PostgreSQL ledger's
// every statement has a time limit, kept by `guard` (one of its own when none is given, with the
// limit of its access); an SQLite ledger's waits for another process's lock end as `locks` says
// (its own limit when none is given).
class Ledger {
public:
    // The limit of one statement on a PostgreSQL ledger that is written: a board waits for it.
    static constexpr std::chrono::milliseconds kStatementLimit{5000};
    // ... on one read for figures only: a report over a large ledger on a busy server takes
    // longer, and no board waits for it.
    static constexpr std::chrono::milliseconds kReadStatementLimit{60000};

    // A ledger read for figures is never created, changed nor brought to a newer schema: a
    // mistyped path or an old database must say so, and a read-only file must do.
    enum class Access { ReadWrite, ReadOnly };
    static std::chrono::milliseconds statementLimit(Access access);

    // Connects and, for writing, creates or upgrades the schema.
    explicit Ledger(const LedgerUrl& url, std::shared_ptr<StatementGuard> guard = nullptr,
                    Access access = Access::ReadWrite,
                    std::shared_ptr<SqliteLockWait> locks = nullptr);
    Ledger(const LedgerUrl& url, Access access)
        : Ledger(url, nullptr, access) {}
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    const LedgerUrl& url() const { return m_url; }

    // One attempt in one transaction; false when that attempt was already there.
    bool write(const BoardRecord& record);
    // Whether the connection still takes a statement, after one failed.
    bool answers();
    // The attempt gone, for a spool once the row is in the ledger; false when it was gone
    // already (another sync took it).
    bool remove(const QString& attemptKey);

    // Whether the board's latest attempt (a skip aside) flashed this image, and in this lot when
    // one is given: a later failure, interruption or other image means it is not.
    bool isFlashedWith(const QString& mac, const QString& imageSha256, const QString& lot);
    // Every attempt on that board, oldest first.
    QList<BoardRecord> attemptsOf(const QString& mac);
    // Every attempt through the adapter with that USB serial number, oldest first.
    QList<BoardRecord> attemptsThrough(const QString& usbSerial);
    // The attempts the filter lets through, oldest first.
    QList<BoardRecord> attempts(const LedgerFilter& filter = {});
    // The latest `count` failed attempts the filter lets through, newest first.
    QList<BoardRecord> lastFailures(const LedgerFilter& filter, int count);
    // Counted by the database: see LedgerStats.h.
    LedgerStats stats(const StatsQuery& query);
    DurationHistogram durations(const LedgerFilter& filter, int bins);
    // A header line, then one line per attempt the filter lets through in the order written;
    // returns the attempts.
    qsizetype exportCsv(QIODevice& out, const LedgerFilter& filter = {});

private:
    void close();
    QSqlDatabase database() const;
    QList<BoardRecord> select(const QString& condition, const QVariantList& values,
                              const QString& order = QStringLiteral("started_at, id"));
    LedgerFailure failure(const Failure& cause) const;
    // Runs `work` under the statement's time limit, or `limit`; a failure names the ledger.
    template <typename Work>
    auto guarded(Work work, std::optional<std::chrono::milliseconds> limit = std::nullopt)
        -> decltype(work());

    LedgerUrl m_url;
    std::shared_ptr<StatementGuard> m_guard;
    std::shared_ptr<SqliteLockWait> m_locks;
    SqlDialect m_dialect;
    QString m_connection;
};
