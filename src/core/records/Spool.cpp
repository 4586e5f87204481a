/*
 * Keeps records in a local SQLite ledger file and later moves them to another ledger. The file is
 * opened anew for each operation, and a missing file means an empty spool.
 */
#include "records/Spool.h"

#include "records/BoardColumns.h"
#include "records/Ledger.h"

#include <QFile>
#include <QFileInfo>

Spool::Spool(const QString& path)
    : m_path(path) {}

bool Spool::exists() const {
    return QFileInfo::exists(m_path);
}

void Spool::add(const BoardRecord& record) {
    const bool existed = exists();
    try {
        // The temporary Ledger is gone before the handler below runs, so the files are no longer
        // held by it when they are removed.
        Ledger(LedgerUrl::sqlite(m_path)).write(record);
    } catch (const Failure&) {
        // A spool that never held a row (a full disk) is no spool: nothing left for `sync`.
        if (!existed)
            removeFiles();
        throw;
    }
}

void Spool::removeFiles() const {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
}

qsizetype Spool::size() const {
    return exists() ? Ledger(LedgerUrl::sqlite(m_path)).attempts().size() : 0;
}

Spool::Sent Spool::sendTo(Ledger& ledger) {
    Sent result;
    if (!exists())
        return result;
    Ledger spooled(LedgerUrl::sqlite(m_path));
    for (const BoardRecord& record : spooled.attempts()) {
        BoardRecord row = record;
        row.id.reset(); // the ledger numbers its own rows
        try {
            ledger.write(row);
        } catch (const Failure& failure) {
            // With the ledger gone, the remaining rows would fail as well, so the sending stops.
            // If it still answers, it refused just this row, and the others get their turn.
            if (!ledger.answers())
                throw;
            result.refused << QStringLiteral("the record of %1 on %2 at %3 stays in the spool: %4")
                                  .arg(record.mac.value_or(QStringLiteral("a board")), record.port,
                                       BoardColumns::timestampText(record.startedAt),
                                       failure.text());
            continue;
        }
        // Removed only after the ledger took it: an interruption in between leaves the row in the
        // spool instead of losing it.
        spooled.remove(record.attemptKey);
        ++result.sent;
    }
    return result;
}
