/*
 * Finds out whether a file about to be written is one the run depends on, and words the refusal.
 * Each output is compared with each kept file, by the file system's identity when both exist and
 * by resolved path otherwise. Nothing is opened or changed.
 */
#include "options/OutputFiles.h"

#include "ledger/Spool.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {
// The path a file has or would have once made, its folder's links resolved.
QString resolvedPath(const QString& path) {
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so only the folder is resolved
    // and the name added back. If the folder is missing too, the cleaned absolute path has to do.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

// Device and inode together name a file, and stat follows links, so symbolic and hard links give
// the same pair as their target.
std::optional<std::pair<dev_t, ino_t>> identity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::pair(status.st_dev, status.st_ino);
}

bool isFile(const QString& path) {
    return !path.isEmpty() && path != QLatin1String("-");
}
} // namespace

QList<OutputFiles::Named> OutputFiles::keptFiles(const QString& image,
                                                 const std::optional<LedgerUrl>& ledger) {
    QList<Named> kept{{QStringLiteral("the image"), image},
                      {QStringLiteral("the spool"), Spool::defaultPath()}};
    // Only a SQLite ledger has a file that an output could overwrite.
    if (ledger && ledger->kind == LedgerUrl::Kind::Sqlite)
        kept.append({QStringLiteral("the ledger"), ledger->path});
    return kept;
}

std::optional<UsageError> OutputFiles::clash(const QList<Named>& outputs,
                                             const QList<Named>& kept) {
    for (const Named& output : outputs) {
        for (const Named& file : kept) {
            // Entries without a file are skipped first, as two empty paths would otherwise count
            // as the same file.
            if (isFile(output.path) && isFile(file.path) && sameFile(output.path, file.path))
                return UsageError{QStringLiteral("%1 '%2' is %3 '%4': it would be overwritten")
                                      .arg(output.what, output.path, file.what, file.path)};
        }
    }
    return std::nullopt;
}

bool OutputFiles::sameFile(const QString& a, const QString& b) {
    const auto first = identity(a);
    const auto second = identity(b);
    // If either file is missing there are no two identities to compare, so two spellings of a file
    // yet to be made are matched by path.
    if (first && second)
        return *first == *second;
    return resolvedPath(a) == resolvedPath(b);
}
