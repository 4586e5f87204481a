#include "ledger/Spool.h"

#include "ledger/Ledger.h"
#include "values/Failure.h"

#include "sql/SqlSupport.h"
#include "sql/SqliteFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <utility>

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
        SqliteFile::requireRegularFiles(path);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteLockWait::kLimit.count()));
        try {
            if (!db.open())
                throw Failure(sqlErrorText(db.lastError()));
            if (locks)
                locks->watch(db);
            runSql(db, kCreateTargets);
        } catch (const Failure&) {
            // No destructor runs for a table never made: the file is let go here.
            db = QSqlDatabase();
            close();
            throw;
        }
    }
    ~TargetTable() { close(); }
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    void close() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    static std::atomic<int>& next() {
        static std::atomic<int> counter{0};
        return counter;
    }
    QString m_name;
};

QString targetText(const LedgerUrl& ledger) {
    return ledger.displayText();
}

// SQLite's own verdict, on a connection of its own: a file cut short or overwritten reads as
// damaged (SQLITE_CORRUPT, SQLITE_NOTADB); one only locked or unreadable for want of rights
// does not.
bool isDamaged(const QString& path) {
    const QString name = QStringLiteral("tarnwell-spool-check");
    bool damaged = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery check(db);
            if (check.exec(QStringLiteral("PRAGMA quick_check(1)")))
                damaged = !check.next() || check.value(0).toString() != QLatin1String("ok");
            else
                damaged = QStringList{"11", "26"}.contains(check.lastError().nativeErrorCode());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return damaged;
}

// Beside the spool, a name no file has yet that says what it holds.
QString setAsideName(const QString& path) {
    const QString stem =
        path + QStringLiteral(".damaged-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = stem;
    for (int other = 2; QFileInfo::exists(name); ++other)
        name = stem + QStringLiteral("-%1").arg(other);
    return name;
}
} // namespace

Spool::Spool(const QString& path, std::shared_ptr<SqliteLockWait> locks)
    : m_path(path)
    , m_locks(std::move(locks)) {}

std::unique_ptr<Ledger> Spool::file() const {
    return std::make_unique<Ledger>(LedgerUrl::sqlite(m_path), nullptr, Ledger::Access::ReadWrite,
                                    m_locks);
}

bool Spool::exists() const {
    return QFileInfo::exists(m_path);
}

bool Spool::isFileOf(const LedgerUrl& ledger) const {
    if (ledger.kind != LedgerUrl::Kind::Sqlite)
        return false;
    const QFileInfo mine(m_path);
    const QFileInfo theirs(ledger.path);
    return mine.absoluteFilePath() == theirs.absoluteFilePath() ||
           (mine.exists() && mine.canonicalFilePath() == theirs.canonicalFilePath());
}

void Spool::add(const BoardRecord& record, const LedgerUrl& ledger) {
    const bool existed = exists();
    try {
        // The target first: a crash between the two leaves a target without a row, no harm.
        runSql(TargetTable(m_path, m_locks.get()).db(),
               QStringLiteral("INSERT OR REPLACE INTO spool_targets (attempt_key, ledger) VALUES "
                              "(?, ?)"),
               {record.attemptKey, targetText(ledger)});
        file()->write(record);
    } catch (const Failure& failure) {
        // A spool that never held a row (a full disk) is no spool: nothing left for `sync`.
        if (!existed)
            removeFiles();
        else if (setAsideIfDamaged(failure))
            return add(record, ledger);
        throw;
    }
}

bool Spool::setAsideIfDamaged(const Failure& failure) {
    // A pipe is refused, never opened: it would hold the check for ever.
    if (SqliteFile::irregularFile(m_path) || !isDamaged(m_path))
        return false;
    const QString aside = setAsideName(m_path);
    if (!QFile::rename(m_path, aside))
        return false;
    // Its log and shared memory go along: a new file must not take them for its own.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
    m_setAside = RecordNote{RecordNote::Kind::SpoolSetAside, aside, m_path, 0, failure.text()};
    return true;
}

std::optional<RecordNote> Spool::takeSetAside() {
    return std::exchange(m_setAside, std::nullopt);
}

void Spool::removeFiles() const {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
}

qsizetype Spool::size() const {
    return exists() ? file()->attempts().size() : 0;
}

QHash<QString, QString> Spool::targets() const {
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
    for (const BoardRecord& record : file()->attempts())
        count += byKey.value(record.attemptKey, target) == target ? 1 : 0;
    return count;
}

Spool::Sent Spool::sendTo(Ledger& ledger) {
    Sent result;
    if (!exists())
        return result;
    std::unique_ptr<Ledger> spooled;
    QHash<QString, QString> byKey;
    QList<BoardRecord> records;
    try {
        spooled = file();
        byKey = targets();
        records = spooled->attempts();
    } catch (const Failure& failure) {
        spooled.reset();
        if (setAsideIfDamaged(failure))
            return result;
        throw;
    }
    const QString target = targetText(ledger.url());
    for (const BoardRecord& record : records) {
        if (byKey.value(record.attemptKey, target) != target) {
            ++result.forOtherLedgers;
            continue;
        }
        BoardRecord row = record;
        row.id.reset(); // the ledger numbers its own rows
        try {
            ledger.write(row);
        } catch (const Failure& failure) {
            if (!ledger.answers())
                throw;
            result.refused << SpoolRowRefused{record.mac, record.port, record.startedAt,
                                              failure.text()};
            continue;
        }
        // Of two syncs at once, the one that takes the row from the spool counts it.
        const bool taken = spooled->remove(record.attemptKey);
        runSql(TargetTable(m_path, m_locks.get()).db(),
               QStringLiteral("DELETE FROM spool_targets WHERE attempt_key = ?"),
               {record.attemptKey});
        result.sent += taken ? 1 : 0;
    }
    return result;
}
