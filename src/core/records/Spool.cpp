#include "records/Spool.h"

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

int Spool::sendTo(Ledger& ledger) {
    if (!exists())
        return 0;
    Ledger spooled(LedgerUrl::sqlite(m_path));
    int sent = 0;
    for (const BoardRecord& record : spooled.attempts()) {
        BoardRecord row = record;
        row.id.reset(); // the ledger numbers its own rows
        ledger.write(row);
        spooled.remove(record.attemptKey);
        ++sent;
    }
    return sent;
}
