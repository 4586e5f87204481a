/*
 * Keeps records in an SQLite file that holds the ledger's own table and, beside it, a table
 * mapping each attempt key to the ledger it is meant for. add writes the target and then the row;
 * sendTo writes each matching row to the ledger and only then deletes it and its target here.
 * Ledgers are compared by their display text, so URLs that differ only in the password count as
 * one. Connections to the file are opened per call, and the object itself holds just the path and
 * the lock wait.
 */
#include "ledger/Spool.h"

#include "ledger/Ledger.h"
#include "values/Failure.h"

#include "sql/SqlSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <atomic>

namespace {
// A record's ledger is kept beside the ledger's own table, so that the spool's rows keep the
// ledger's schema and are sent as they are.
const QString kCreateTargets =
    QStringLiteral("CREATE TABLE IF NOT EXISTS spool_targets (attempt_key TEXT PRIMARY KEY, ledger "
                   "TEXT NOT NULL)");

// One connection to the spool file for the targets, closed with it.
class TargetTable {
public:
    TargetTable(const QString& path, SqliteLockWait* locks)
        : m_name(QStringLiteral("tarnwell-spool-%1").arg(next()++)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Qt applies connect options when the connection opens, so they are set before open().
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteLockWait::kLimit.count()));
        if (!db.open())
            throw Failure(sqlErrorText(db.lastError()));
        if (locks)
            locks->watch(db);
        runSql(db, kCreateTargets);
    }
    ~TargetTable() {
        // The handle is a temporary, gone before removeDatabase, which must not run while a
        // QSqlDatabase for the name is still in use. `false` keeps the lookup from opening the
        // connection again.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    // Qt's connection names are shared by the whole process, and adding one already in use
    // replaces it. The atomic counter gives each table its own name, even across threads.
    static std::atomic<int>& next() {
        static std::atomic<int> counter{0};
        return counter;
    }
    QString m_name;
};

QString targetText(const LedgerUrl& ledger) {
    return ledger.displayText();
}
} // namespace

Spool::Spool(const QString& path, std::shared_ptr<SqliteLockWait> locks)
    : m_path(path)
    , m_locks(std::move(locks)) {}

Ledger Spool::file() const {
    return Ledger(LedgerUrl::sqlite(m_path), nullptr, Ledger::Access::ReadWrite, m_locks);
}

bool Spool::exists() const {
    return QFileInfo::exists(m_path);
}

bool Spool::isFileOf(const LedgerUrl& ledger) const {
    if (ledger.kind != LedgerUrl::Kind::Sqlite)
        return false;
    const QFileInfo mine(m_path);
    const QFileInfo theirs(ledger.path);
    // Absolute paths also match when the file is not there yet; canonical ones see through
    // symbolic links. A missing file's canonical path is empty, so without the exists() test two
    // different missing files would compare equal.
    return mine.absoluteFilePath() == theirs.absoluteFilePath() ||
           (mine.exists() && mine.canonicalFilePath() == theirs.canonicalFilePath());
}

void Spool::add(const BoardRecord& record, const LedgerUrl& ledger) {
    // Looked up before TargetTable opens, since opening creates the file.
    const bool existed = exists();
    try {
        // The target first: a crash between the two leaves a target without a row, no harm.
        runSql(TargetTable(m_path, m_locks.get()).db(),
               QStringLiteral("INSERT OR REPLACE INTO spool_targets (attempt_key, ledger) VALUES "
                              "(?, ?)"),
               {record.attemptKey, targetText(ledger)});
        // The temporary TargetTable above is closed by the end of its statement, before this opens
        // the file again.
        file().write(record);
    } catch (const Failure&) {
        // A spool that never held a row (a full disk) is no spool: nothing left for `sync`.
        if (!existed)
            removeFiles();
        throw;
    }
}

// SQLite's side files go too: a leftover journal could be taken for part of a new database made
// under the same name.
void Spool::removeFiles() const {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
}

qsizetype Spool::size() const {
    return exists() ? file().attempts().size() : 0;
}

QHash<QString, QString> Spool::targets() const {
    // Declared before the query, so the query is destroyed first and the connection is not removed
    // under it.
    const TargetTable table(m_path, m_locks.get());
    QSqlQuery query =
        runSql(table.db(), QStringLiteral("SELECT attempt_key, ledger FROM spool_targets"));
    QHash<QString, QString> byKey;
    while (query.next())
        byKey.insert(query.value(0).toString(), query.value(1).toString());
    return byKey;
}

qsizetype Spool::sizeFor(const LedgerUrl& ledger) const {
    if (!exists())
        return 0;
    const QHash<QString, QString> byKey = targets();
    const QString target = targetText(ledger);
    qsizetype count = 0;
    // A key without a target falls back to the ledger asked about. With A meant for this ledger, B
    // for another and C without a target, the count is 2.
    for (const BoardRecord& record : file().attempts())
        count += byKey.value(record.attemptKey, target) == target ? 1 : 0;
    return count;
}

Spool::Sent Spool::sendTo(Ledger& ledger) {
    Sent result;
    // Answered without opening the file, which would create it.
    if (!exists())
        return result;
    Ledger spooled = file();
    const QHash<QString, QString> byKey = targets();
    const QString target = targetText(ledger.url());
    for (const BoardRecord& record : spooled.attempts()) {
        if (byKey.value(record.attemptKey, target) != target) {
            ++result.forOtherLedgers;
            continue;
        }
        BoardRecord row = record;
        row.id.reset(); // the ledger numbers its own rows
        try {
            ledger.write(row);
        } catch (const Failure& failure) {
            // Rethrown, the failure ends the loop: rows already sent are gone from the spool,
            // while this one and those behind it stay for the next call.
            if (!ledger.answers())
                throw;
            result.refused << SpoolRowRefused{record.mac, record.port, record.startedAt,
                                              failure.text()};
            continue;
        }
        // Of two syncs at once, the one that takes the row from the spool counts it.
        const bool taken = spooled.remove(record.attemptKey);
        // The target goes after its row. One left behind by a crash in between is harmless, as
        // counting and sending walk the rows and not the targets.
        runSql(TargetTable(m_path, m_locks.get()).db(),
               QStringLiteral("DELETE FROM spool_targets WHERE attempt_key = ?"),
               {record.attemptKey});
        result.sent += taken ? 1 : 0;
    }
    return result;
}
