/*
 * Writes what the ledger commands produce, CSV rows or an HTML report, and turns a failed open or
 * write into a note and status 1.
 */
#include "runs/LedgerRuns.h"

#include "views/Counted.h"
#include "views/StandardOutput.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>

using CommandLine::printNote;

int LedgerRuns::exportCsv(Ledger& ledger, const QString& target, const LedgerFilter& filter) {
    QFile file;
    const bool toStandardOutput = target == QLatin1String("-");
    const bool opened = toStandardOutput
                            ? file.open(stdout, QIODevice::WriteOnly)
                            : (file.setFileName(target), file.open(QIODevice::WriteOnly));
    const QString shown = toStandardOutput ? QStringLiteral("to standard output") : target;
    if (!opened) {
        printNote(QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
        return 1;
    }
    const qsizetype rows = ledger.exportCsv(file, filter);
    // Written data may still sit in QFile's buffer, so a full disk can show up only at this flush.
    if (!file.flush()) {
        printNote(QStringLiteral("cannot write %1: %2").arg(shown, file.errorString()));
        return 1;
    }
    // The closing "Exported" line is left out here, since it would end up inside the CSV.
    if (toStandardOutput)
        return StandardOutput::flushed() ? 0 : 1;
    return StandardOutput::write(QStringLiteral("Exported %1 to %2\n")
                                     .arg(counted(rows, "attempt", "attempts"), target))
               ? 0
               : 1;
}

int LedgerRuns::writeHtml(const QString& target, const QString& html) {
    QSaveFile file(target);
    const QByteArray bytes = html.toUtf8();
    // The order matters: commit, which replaces the target, is reached only after every byte was
    // accepted. On an earlier failure QSaveFile drops its temporary file and the old target stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        printNote(QStringLiteral("cannot write %1: %2").arg(target, file.errorString()));
        return 1;
    }
    return 0;
}
