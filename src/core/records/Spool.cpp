#include "records/Spool.h"

#include "records/Ledger.h"

#include <QFileInfo>

Spool::Spool(const QString& path)
    : m_path(path) {}

bool Spool::exists() const {
    return QFileInfo::exists(m_path);
}

void Spool::add(const BoardRecord& record) {
    Ledger(LedgerUrl::sqlite(m_path)).write(record);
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
