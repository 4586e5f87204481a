#pragma once

#include "board/BoardRecord.h"
#include "board/SpoolRowRefused.h"
#include "ledger/LedgerUrl.h"
#include "sql/SqliteLockWait.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class Ledger;

// Records the ledger could not take, kept in a local SQLite file of the ledger's own schema
// until they are sent. The file is made by the first record and stays; rows leave it only once
// the ledger holds them, so a crash at any point loses none and sends none twice. Its waits for
// another process's lock on the file end as `locks` says (SQLite's own limit when none is given).
class Spool {
public:
    explicit Spool(const QString& path, std::shared_ptr<SqliteLockWait> locks = nullptr);
    // In the working directory, beside the settings.
    static QString defaultPath() { return QStringLiteral("tarnwell-spool.sqlite"); }

    const QString& path() const { return m_path; }
    // Whether that ledger is this very file, which would send its rows to itself.
    bool isFileOf(const LedgerUrl& ledger) const;
    // Keeps the record for `ledger`, the only one it is sent to. Throws Failure when the file
    // cannot be written; a file it made for this record is gone.
    void add(const BoardRecord& record, const LedgerUrl& ledger);
    // Records waiting for that ledger (a record kept before records named theirs waits for any);
    // none without the file.
    qsizetype sizeFor(const LedgerUrl& ledger) const;
    // Records waiting, for every ledger.
    qsizetype size() const;
    struct Sent {
        int sent = 0;
        qsizetype forOtherLedgers = 0;  // left alone
        QList<SpoolRowRefused> refused; // the records the ledger refused for their content
    };
    // Sends every record meant for that ledger, oldest first. A record the ledger refuses while it
    // still answers stays and is named, and the ones behind it go; throws Failure once the ledger
    // stops answering.
    Sent sendTo(Ledger& ledger);

private:
    bool exists() const;
    Ledger file() const;
    // The ledger each record is meant for, by attempt key.
    QHash<QString, QString> targets() const;
    void removeFiles() const;

    QString m_path;
    std::shared_ptr<SqliteLockWait> m_locks;
};
