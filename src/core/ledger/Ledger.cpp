#include "ledger/Ledger.h"

#include "board/BoardColumns.h"
#include "board/BoardRow.h"
#include "board/Csv.h"
#include "figures/FirstAttempts.h"
#include "figures/LedgerSelection.h"
#include "figures/StatsReader.h"
#include "ledger/LedgerSchema.h"
#include "sql/StatementCut.h"
#include "values/Failure.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSqlError>
#include <QUrl>
#include <atomic>

namespace {
// A database that is down is given up on after this, so a board never waits long for it; the
// client library takes no less.
constexpr int kConnectTimeoutSeconds = 2;
// The server cancels a statement itself this much before the guard would cut the connection.
constexpr std::chrono::milliseconds kServerLimitMargin{1000};

QString newConnectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("tarnwell-ledger-%1").arg(next++);
}

QString driverPackage(LedgerUrl::Kind kind) {
    return kind == LedgerUrl::Kind::Sqlite ? QStringLiteral("QSQLITE (libqt6sql6-sqlite)")
                                           : QStringLiteral("QPSQL (libqt6sql6-psql)");
}

void configure(QSqlDatabase& db, const LedgerUrl& url, Ledger::Access access) {
    if (url.kind == LedgerUrl::Kind::Sqlite) {
        const QString busy =
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteLockWait::kLimit.count());
        if (access == Ledger::Access::ReadWrite) {
            db.setDatabaseName(url.path);
            db.setConnectOptions(busy);
        } else if (QFileInfo(QFileInfo(url.path).absolutePath()).isWritable()) {
            db.setDatabaseName(url.path);
            db.setConnectOptions(busy + QStringLiteral(";QSQLITE_OPEN_READONLY"));
        } else {
            // Reading a write-ahead-logged file needs its shared-memory file beside it, which a
            // folder we may not write cannot take: the file is then read as it lies on disk.
            db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(url.path).absoluteFilePath())
                                   .toString(QUrl::FullyEncoded) +
                               QStringLiteral("?immutable=1"));
            db.setConnectOptions(busy + QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        }
        return;
    }
    db.setHostName(url.host);
    if (url.port)
        db.setPort(*url.port);
    db.setDatabaseName(url.database);
    db.setUserName(url.user);
    // Without one, the client library takes PGPASSWORD or ~/.pgpass as PostgreSQL's tools do.
    if (!url.password.isEmpty())
        db.setPassword(url.password);
    // A server that goes quiet is noticed by the connection itself where the kernel can tell:
    // keep-alives for an idle line, a limit on unacknowledged data for a busy one.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=5;"
                                        "keepalives_interval=2;keepalives_count=2;"
                                        "tcp_user_timeout=%2")
                             .arg(kConnectTimeoutSeconds)
                             .arg(Ledger::kStatementLimit.count()));
}

void connect(QSqlDatabase& db, const LedgerUrl& url, Ledger::Access access) {
    if (!db.isValid())
        throw Failure(
            QStringLiteral("the Qt SQL driver %1 is not installed").arg(driverPackage(url.kind)));
    // SQLite would make an empty file even when opened for reading only.
    if (access == Ledger::Access::ReadOnly && url.kind == LedgerUrl::Kind::Sqlite &&
        !QFileInfo::exists(url.path))
        throw Failure(QStringLiteral("no such file: %1").arg(url.path));
    configure(db, url, access);
    if (!db.open())
        throw Failure(sqlErrorText(db.lastError()));
}

// The mode a connection reports is the file's only once it has read the file.
bool inWalMode(const QSqlDatabase& db) {
    runSql(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    QSqlQuery mode = runSql(db, QStringLiteral("PRAGMA journal_mode"));
    return mode.next() && mode.value(0).toString() == QLatin1String("wal");
}

// A write-ahead log makes a commit one sync instead of several. Setting it is a write that SQLite
// refuses at once, without waiting, while another process writes (two creating the same new
// ledger): the writer is waited for as any lock is, then the mode looked at again.
void useWriteAheadLog(const QSqlDatabase& db) {
    constexpr int kTries = 3;
    for (int tried = 1; !inWalMode(db); ++tried) {
        try {
            runSql(db, QStringLiteral("PRAGMA journal_mode=WAL"));
            return;
        } catch (const Failure&) {
            if (tried == kTries)
                throw;
        }
        runSql(db, QStringLiteral("BEGIN IMMEDIATE"));
        runSql(db, QStringLiteral("ROLLBACK"));
    }
}

void prepareSqlite(const QSqlDatabase& db, Ledger::Access access) {
    if (access == Ledger::Access::ReadWrite)
        useWriteAheadLog(db);
    // The statistics scan every attempt: its pages read through a mapping of the whole file
    // (up to SQLite's own limit, 2 GiB), not copied in by a system call each; a window
    // over a selection sorts in memory, not in a temporary file.
    runSql(db, QStringLiteral("PRAGMA mmap_size=2147418112"));
    runSql(db, QStringLiteral("PRAGMA cache_size=-65536"));
    runSql(db, QStringLiteral("PRAGMA temp_store=MEMORY"));
}

// Sets the server's side of the settings that exist there: a server before version 11 has no
// `jit`, one before 14 no `client_connection_check_interval`.
void setIfKnown(const QSqlDatabase& db, const char* name, const char* value) {
    runSql(db, QStringLiteral("SELECT set_config(name, '%1', false) FROM pg_settings WHERE name = "
                              "'%2'")
                   .arg(QLatin1String(value), QLatin1String(name)));
}

void preparePostgres(const QSqlDatabase& db, Ledger::Access access,
                     std::chrono::milliseconds limit) {
    // The server's notices ("already exists, skipping") are no news for the user.
    runSql(db, QStringLiteral("SET client_min_messages TO WARNING"));
    runSql(db,
           QStringLiteral("SET statement_timeout = %1").arg((limit - kServerLimitMargin).count()));
    // Compiling a statistics statement took about a second, more than it saved.
    setIfKnown(db, "jit", "off");
    if (access == Ledger::Access::ReadOnly) {
        runSql(db, QStringLiteral("SET default_transaction_read_only = on"));
        // A reader gone (Ctrl-C) leaves no statement working to its long limit: the server looks
        // for it every second while the statement runs.
        setIfKnown(db, "client_connection_check_interval", "1000");
    }
}
} // namespace

Ledger::Ledger(const LedgerUrl& url, std::shared_ptr<StatementGuard> guard, Access access,
               std::shared_ptr<SqliteLockWait> locks)
    : m_url(url)
    , m_guard(std::move(guard))
    , m_locks(std::move(locks))
    , m_dialect(url.kind == LedgerUrl::Kind::Sqlite ? SqlDialect::Sqlite : SqlDialect::Postgres)
    , m_connection(newConnectionName()) {
    if (!m_guard && m_dialect == SqlDialect::Postgres)
        m_guard = std::make_shared<StatementGuard>(statementLimit(access));
    const QString driver =
        m_dialect == SqlDialect::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    try {
        if (m_guard && m_guard->isAbandoned())
            throw m_guard->cutReason();
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_connection);
        connect(db, url, access);
        if (m_guard)
            m_guard->watch(db);
        if (m_locks)
            m_locks->watch(db);
        if (m_dialect == SqlDialect::Postgres)
            guarded([&] { preparePostgres(db, access, m_guard->limit()); });
        else
            prepareSqlite(db, access);
        if (access == Access::ReadOnly)
            guarded([&] { LedgerSchema::requireCurrent(db, m_dialect); });
        else if (!guarded([&] { return LedgerSchema::isCurrent(db, m_dialect); }))
            guarded([&] { LedgerSchema::upgrade(db, m_dialect); }, LedgerSchema::kUpgradeLimit);
    } catch (const Failure& cause) {
        close();
        throw failure(cause);
    }
}

std::chrono::milliseconds Ledger::statementLimit(Access access) {
    return access == Access::ReadOnly ? kReadStatementLimit : kStatementLimit;
}

Ledger::~Ledger() {
    close();
}

void Ledger::close() {
    if (m_guard)
        m_guard->forget();
    database().close();
    QSqlDatabase::removeDatabase(m_connection);
}

template <typename Work>
auto Ledger::guarded(Work work, std::optional<std::chrono::milliseconds> limit)
    -> decltype(work()) {
    const StatementGuard::Timing timing(m_guard.get(), limit);
    try {
        return work();
    } catch (const Failure& cause) {
        if (!timing.wasCut())
            throw;
        throw m_guard->cutReason();
    }
}

QSqlDatabase Ledger::database() const {
    return QSqlDatabase::database(m_connection, false);
}

LedgerFailure Ledger::failure(const Failure& cause) const {
    if (const auto* cut = dynamic_cast<const StatementCut*>(&cause))
        return LedgerFailure(m_url.displayText(), *cut);
    return LedgerFailure(m_url.displayText(), cause.text());
}

bool Ledger::write(const BoardRecord& record) {
    if (const QString problem = record.problem(); !problem.isEmpty())
        throw failure(Failure(problem));
    try {
        return guarded([&] {
            SqlTransaction transaction(database(), m_dialect);
            const QSqlQuery insert =
                runSql(database(), BoardRow::insertSql(m_dialect), BoardRow::values(record));
            const bool inserted = insert.numRowsAffected() > 0;
            if (inserted)
                FirstAttempts::renumber(database(), m_dialect,
                                        record.mac ? QVariant(*record.mac) : QVariant());
            transaction.commit();
            return inserted;
        });
    } catch (const Failure& cause) {
        throw failure(cause);
    }
}

bool Ledger::answers() {
    try {
        guarded([&] { runSql(database(), QStringLiteral("SELECT 1")); });
        return true;
    } catch (const Failure&) {
        return false;
    }
}

bool Ledger::remove(const QString& attemptKey) {
    try {
        return guarded([&] {
            SqlTransaction transaction(database(), m_dialect);
            QSqlQuery board =
                runSql(database(), QStringLiteral("SELECT mac FROM boards WHERE attempt_key = ?"),
                       {attemptKey});
            if (!board.next())
                return false;
            const QVariant mac = board.value(0);
            board.finish();
            runSql(database(), QStringLiteral("DELETE FROM boards WHERE attempt_key = ?"),
                   {attemptKey});
            FirstAttempts::renumber(database(), m_dialect, mac);
            transaction.commit();
            return true;
        });
    } catch (const Failure& cause) {
        throw failure(cause);
    }
}

bool Ledger::isFlashedWith(const QString& mac, const QString& imageSha256, const QString& lot) {
    const QList<BoardRecord> latest =
        select(QStringLiteral("WHERE mac = ? AND outcome <> 'skipped'"), {mac},
               QStringLiteral("started_at DESC, id DESC LIMIT 1"));
    if (latest.isEmpty())
        return false;
    const BoardRecord& attempt = latest.constFirst();
    return attempt.outcome == BoardOutcome::Success && attempt.imageSha256 == imageSha256 &&
           (lot.isEmpty() || attempt.lot == lot);
}

QList<BoardRecord> Ledger::attemptsOf(const QString& mac) {
    return select(QStringLiteral("WHERE mac = ?"), {mac});
}

QList<BoardRecord> Ledger::attemptsThrough(const QString& usbSerial) {
    return select(QStringLiteral("WHERE usb_serial = ?"), {usbSerial});
}

QList<BoardRecord> Ledger::attempts(const LedgerFilter& filter) {
    const LedgerSelection::Condition where = LedgerSelection::where(filter, m_dialect);
    return select(QStringLiteral("WHERE ") + where.sql, where.values);
}

QList<BoardRecord> Ledger::lastFailures(const LedgerFilter& filter, int count) {
    const LedgerSelection::Condition where = LedgerSelection::where(filter, m_dialect);
    return select(
        QStringLiteral("WHERE %1 AND outcome NOT IN ('success', 'skipped')").arg(where.sql),
        where.values, QStringLiteral("started_at DESC, id DESC LIMIT %1").arg(count));
}

LedgerStats Ledger::stats(const StatsQuery& query) {
    try {
        return guarded([&] { return StatsReader(database(), m_dialect).stats(query); });
    } catch (const Failure& cause) {
        throw failure(cause);
    }
}

DurationHistogram Ledger::durations(const LedgerFilter& filter, int bins) {
    StatsQuery query;
    query.filter = filter;
    query.durationBins = bins;
    return stats(query).durations;
}

qsizetype Ledger::exportCsv(QIODevice& out, const LedgerFilter& filter) {
    const LedgerSelection::Condition where = LedgerSelection::where(filter, m_dialect);
    const QList<BoardRecord> all =
        select(QStringLiteral("WHERE ") + where.sql, where.values, QStringLiteral("id"));
    QByteArray text = csvLine(BoardRow::columnNames());
    for (const BoardRecord& record : all)
        text += csvLine(BoardRow::texts(record));
    if (out.write(text) != text.size())
        throw Failure(QStringLiteral("cannot write the export: %1").arg(out.errorString()));
    return all.size();
}

QList<BoardRecord> Ledger::select(const QString& condition, const QVariantList& values,
                                  const QString& order) {
    try {
        return guarded([&] {
            QSqlQuery query = runSql(database(),
                                     QStringLiteral("%1 %2 ORDER BY %3")
                                         .arg(BoardRow::selectSql(m_dialect), condition, order),
                                     values);
            QList<BoardRecord> records;
            while (query.next())
                records << BoardRow::read(query);
            return records;
        });
    } catch (const Failure& cause) {
        throw failure(cause);
    }
}
