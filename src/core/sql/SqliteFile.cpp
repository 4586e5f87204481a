/*
 * Looks with stat() at the database path and its companions, and reports the first that exists as
 * something other than a regular file.
 */
#include "sql/SqliteFile.h"

#include "values/Failure.h"

#include <QFile>
#include <sys/stat.h>

namespace {
// When stat() fails the answer is false, whether the path is missing or cannot be reached; that is
// left to whoever opens it.
bool isOtherThanRegular(const QString& path) {
    struct stat status {};
    // Followed through links, as SQLite opens it.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}
} // namespace

std::optional<QString> SqliteFile::irregularFile(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = path + QLatin1String(suffix);
        if (isOtherThanRegular(file))
            return file;
    }
    return std::nullopt;
}

void SqliteFile::requireRegularFiles(const QString& path) {
    if (const auto irregular = irregularFile(path))
        throw Failure(QStringLiteral("not a regular file: %1").arg(*irregular));
}
