/*
 * Chooses append for regular files and paths not yet existing, plain writing otherwise.
 */
#include "board/AppendMode.h"

#include <QFileInfo>

QIODevice::OpenMode appendModeFor(const QString& path) {
    const QFileInfo info(path);
    const bool sequential = info.exists() && !info.isFile();
    return sequential ? QIODevice::WriteOnly : QIODevice::WriteOnly | QIODevice::Append;
}
