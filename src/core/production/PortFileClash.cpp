/*
 * Compares each glob of a port list with the station's own files by path alone, without opening
 * anything. Folders are compared after links are resolved, the last part of the path as a
 * wildcard. The search stops at the first match, going by glob, then by file, then by companion.
 */
#include "production/PortFileClash.h"

#include "values/PortName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
QString roleName(StationFile::Role role) {
    switch (role) {
    case StationFile::Role::Image:
        return QStringLiteral("the image");
    case StationFile::Role::Report:
        return QStringLiteral("the report");
    case StationFile::Role::Ledger:
        return QStringLiteral("the ledger");
    case StationFile::Role::Spool:
        break;
    }
    return QStringLiteral("the spool");
}

// The folder as the file system knows it, links resolved where it exists.
QString folderOf(const QString& path) {
    // A folder that doesn't exist has no canonical path, so its cleaned absolute path stands in:
    // "/data/./new" becomes "/data/new". Both sides of a comparison go through here and so take
    // the same form.
    const QString folder = QFileInfo(path).absolutePath();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool matches(const QString& glob, const QString& file) {
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression(QFileInfo(glob).fileName()));
    return folderOf(glob) == folderOf(file) && pattern.match(QFileInfo(file).fileName()).hasMatch();
}

// The file and, for a SQLite file, the ones SQLite keeps beside it.
QStringList pathsOf(const StationFile& file) {
    if (file.role != StationFile::Role::Ledger && file.role != StationFile::Role::Spool)
        return {file.path};
    return {file.path, file.path + "-wal", file.path + "-shm", file.path + "-journal"};
}
} // namespace

QString PortFileClash::english() const {
    return QStringLiteral("--ports '%1' matches %2 '%3': it would be flashed as a port")
        .arg(glob, roleName(file.role), file.path);
}

std::optional<PortFileClash> portFileClash(const QString& ports, const QList<StationFile>& files) {
    for (QString glob : ports.split(',', Qt::SkipEmptyParts)) {
        glob = glob.trimmed();
        if (PortName::looksLikeUrl(glob))
            continue;
        for (const StationFile& file : files) {
            // "-" is standard output, no file.
            if (file.path.isEmpty() || file.path == QLatin1String("-"))
                continue;
            for (const QString& path : pathsOf(file)) {
                // Reports the path that matched, so "*-wal" names the ledger's -wal file rather
                // than the ledger itself.
                if (matches(glob, path))
                    return PortFileClash{glob, {file.role, path}};
            }
        }
    }
    return std::nullopt;
}
