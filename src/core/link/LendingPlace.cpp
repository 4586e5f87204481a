#include "link/LendingPlace.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString folderPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/tarnwell");
    return QStringLiteral("/tmp/tarnwell-%1").arg(::getuid());
}

// Made if missing; used only when it is a real folder of this user's that nobody else may
// enter, so that nobody can put a socket of theirs in the way.
bool ownFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::getuid())
        return false;
    return (status.st_mode & 077) == 0 || ::chmod(name.constData(), 0700) == 0;
}
} // namespace

QString LendingPlace::socketPath(const DeviceNode& node) {
    const QString folder = folderPath();
    if (!ownFolder(folder))
        return {};
    return folder + QStringLiteral("/lend-") + node.key();
}
