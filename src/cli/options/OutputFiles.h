#pragma once

#include "ledger/LedgerUrl.h"
#include "options/Parsed.h"

#include <QList>
#include <QString>
#include <optional>

// The files a command writes, checked against the files its run depends on: a trace, a report,
// a log or an export written over the image, the ledger or the spool would destroy them.
namespace OutputFiles {
struct Named {
    QString what; // "--trace", "the image"
    QString path; // empty: none given
};

// The files a run keeps or reads: the image (when given), the SQLite ledger and the spool.
QList<Named> keptFiles(const QString& image, const std::optional<LedgerUrl>& ledger);
// A usage error naming both files when an output is one of the kept ones; "-" (standard output)
// is no file.
std::optional<UsageError> clash(const QList<Named>& outputs, const QList<Named>& kept);
// The same file however spelled: through a link, a relative path or another hard link.
bool sameFile(const QString& a, const QString& b);
} // namespace OutputFiles
