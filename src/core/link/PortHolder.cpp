/*
 * Names the process behind a busy port by trying three searches in turn: the kernel's lock table,
 * pid files, then the open descriptors under /proc. A search returns a pid, or 0 for nobody, and
 * the next one runs only after a 0. The pid found is then turned into text with the process's
 * name, and callers put that text into the message for the user.
 */
#include "link/PortHolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Where Qt, minicom and lockdev put their lock files, in the order Qt looks.
const QStringList kLockFolders = {QStringLiteral("/var/lock"),
                                  QStringLiteral("/etc/locks"),
                                  QStringLiteral("/var/spool/locks"),
                                  QStringLiteral("/var/spool/uucp"),
                                  QStringLiteral("/tmp"),
                                  QStringLiteral("/var/tmp"),
                                  QStringLiteral("/run/lock")};

// Signal 0 delivers nothing and only tests that the process exists; EPERM means it does but
// belongs to someone else. Our own pid is turned down, so a descriptor or lock of this process is
// not reported as a foreign holder. So are 0 and negative values, which kill() would take for
// process groups.
bool isRunning(pid_t pid) {
    return pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM);
}

// A file that cannot be opened reads as empty, which callers take as no pid or no name.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// "1: FLOCK  ADVISORY  WRITE 4242 00:18:3 0 EOF": the device in hexadecimal, then the inode.
pid_t lockTaker(const DeviceNode& node) {
    // A waiter's line has "->" after its number and does not match, so only holders are found. A
    // pid of -1, as open file description locks show, matches but is then turned down by
    // isRunning().
    static const QRegularExpression entry(
        QStringLiteral(R"(^\d+:\s+(?:FLOCK|POSIX|OFDLCK)\s+\S+\s+\S+\s+(-?\d+)\s+)"
                       R"(([0-9a-f]+):([0-9a-f]+):(\d+)\s)"));
    const QList<QByteArray> lines = readSmallFile(QStringLiteral("/proc/locks")).split('\n');
    for (const QByteArray& line : lines) {
        const QRegularExpressionMatch match = entry.match(QString::fromLatin1(line));
        if (!match.hasMatch())
            continue;
        const pid_t pid = match.captured(1).toInt();
        // In "00:18:3" the minor number is hexadecimal, so 24, while the inode 3 is decimal.
        const bool sameNode = match.captured(2).toUInt(nullptr, 16) == major(node.fileSystem()) &&
                              match.captured(3).toUInt(nullptr, 16) == minor(node.fileSystem()) &&
                              match.captured(4).toULongLong() == node.inode();
        if (sameNode && isRunning(pid))
            return pid;
    }
    return 0;
}

// Qt names the file after the port name without "/dev/", its slashes made underscores; UUCP
// lockers after the device's own name.
QStringList lockFileNames(const DeviceNode& node) {
    QStringList names;
    // The given path and the one its links lead to can differ: /dev/serial/by-id/x linking to
    // /dev/ttyUSB0 gives "LCK..serial_by-id_x" and "LCK..ttyUSB0", and the line after the loop
    // adds "LCK..x".
    for (QString path : {node.path(), QFileInfo(node.path()).canonicalFilePath()}) {
        if (path.startsWith(QStringLiteral("/dev/")))
            path.remove(0, 5);
        names << QStringLiteral("LCK..") + path.replace('/', '_');
    }
    names << QStringLiteral("LCK..") + QFileInfo(node.path()).fileName();
    names.removeDuplicates();
    return names;
}

// Qt writes "4242\nname\nhost\n", UUCP lockers "      4242\n": the first number counts.
pid_t lockFileOwner(const DeviceNode& node) {
    for (const QString& folder : kLockFolders) {
        for (const QString& name : lockFileNames(node)) {
            const QByteArray content = readSmallFile(folder + '/' + name);
            // Text that is no number converts to 0, which isRunning() turns down, as it does the
            // pid of a dead process whose lock file stayed behind.
            const pid_t pid = content.split('\n').value(0).trimmed().toInt();
            if (isRunning(pid))
                return pid;
        }
    }
    return 0;
}

pid_t deviceOpener(const DeviceNode& node) {
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& process : processes) {
        // Entries such as "self" or "sys" convert to 0 and are skipped.
        const pid_t pid = process.toInt();
        if (!isRunning(pid))
            continue;
        const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
        // Without QDir::System the listing would leave out device files, the very ones sought. A
        // folder that may not be read lists as empty, so its process is passed over.
        for (const QString& fd : QDir(fdFolder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            struct stat status {};
            if (::stat(QFile::encodeName(fdFolder + '/' + fd).constData(), &status) == 0 &&
                S_ISCHR(status.st_mode) && status.st_rdev == node.device())
                return pid;
        }
    }
    return 0;
}
} // namespace

QString PortHolder::describeProcess(pid_t pid) {
    if (!isRunning(pid))
        return {};
    const QString name =
        QString::fromLocal8Bit(readSmallFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
    return QStringLiteral("%1 (pid %2)")
        .arg(name.isEmpty() ? QStringLiteral("another program") : name)
        .arg(pid);
}

QString PortHolder::of(const DeviceNode& node) {
    pid_t pid = lockTaker(node);
    if (pid == 0)
        pid = lockFileOwner(node);
    if (pid == 0)
        pid = deviceOpener(node);
    // A pid of 0 gives an empty text here, which heldText() words as "another program".
    return describeProcess(pid);
}

QString PortHolder::heldText(const QString& shownPort, const QString& holder) {
    return QStringLiteral("%1 is in use by %2")
        .arg(shownPort, holder.isEmpty() ? QStringLiteral("another program") : holder);
}
