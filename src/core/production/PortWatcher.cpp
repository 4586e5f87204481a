#include "production/PortWatcher.h"

#include "link/DeviceNode.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {
// Only for changes the folder itself does not report.
constexpr auto kFallbackScan = 500ms;

bool hasWildcard(const QString& text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')) ||
           text.contains(QLatin1Char('['));
}

bool isValidPattern(const QString& pattern) {
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).isValid();
}

// A serial port is a character device (a pseudo-terminal's too), found through links. Anything
// else is never opened: opening and closing a file the process holds SQLite locks on drops them.
bool isDevice(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}
} // namespace

PortWatcher::PortWatcher(QObject* parent)
    : QObject(parent) {
    m_fallbackTimer.setInterval(kFallbackScan);
    connect(&m_fallbackTimer, &QTimer::timeout, this, &PortWatcher::rescan);
    connect(&m_folderWatcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::rescan);
}

std::optional<PortWatcher::GlobProblem> PortWatcher::problemWith(const QString& glob) {
    const QFileInfo info(glob);
    if (info.fileName().isEmpty())
        return GlobProblem::EndsWithFolder;
    // A pattern the folder scan cannot use would warn at every scan and match nothing.
    if (!isValidPattern(info.fileName()))
        return GlobProblem::InvalidPattern;
    if (hasWildcard(info.path()))
        return GlobProblem::WildcardInFolder;
    if (!QFileInfo(info.path()).isDir())
        return GlobProblem::NoFolder;
    return std::nullopt;
}

namespace {
QString englishText(PortWatcher::GlobProblem problem, const QString& glob) {
    using GlobProblem = PortWatcher::GlobProblem;
    const QFileInfo info(glob);
    switch (problem) {
    case GlobProblem::EndsWithFolder:
        return QStringLiteral("'%1' names no ports: it ends with a folder").arg(glob);
    case GlobProblem::InvalidPattern:
        return QStringLiteral("'%1': '%2' is not a valid pattern (an unclosed '[')")
            .arg(glob, info.fileName());
    case GlobProblem::WildcardInFolder:
        return QStringLiteral("'%1': wildcards may stand in the last part of the path only")
            .arg(glob);
    case GlobProblem::NoFolder:
        break;
    }
    return QStringLiteral("'%1': the folder %2 does not exist").arg(glob, info.path());
}
} // namespace

PortWatcher::GlobRefusal::GlobRefusal(GlobProblem problem, const QString& glob)
    : Failure(englishText(problem, glob))
    , m_problem(problem)
    , m_glob(glob) {}

std::optional<PortWatcher::GlobProblem> PortWatcher::watch(const QString& glob) {
    if (const auto problem = problemWith(glob))
        return problem;
    const QFileInfo info(glob);
    m_folder = info.path();
    m_pattern = info.fileName();
    m_folderWatcher.addPath(m_folder);
    m_fallbackTimer.start();
    QTimer::singleShot(0, this, &PortWatcher::rescan);
    return std::nullopt;
}

void PortWatcher::rescan() {
    const QSet<QString> before = std::exchange(m_present, scan(m_folder, m_pattern));
    const QSet<QString> now = m_present;
    for (const QString& port : before) {
        if (!now.contains(port))
            emit vanished(port);
    }
    QStringList added;
    for (const QString& port : now) {
        if (!before.contains(port))
            added.append(port);
    }
    added.sort();
    for (const QString& port : added)
        emit appeared(port);
}

QStringList PortWatcher::portsMatching(const QString& glob) {
    const auto problem = problemWith(glob);
    if (problem && problem != GlobProblem::NoFolder)
        return {};
    const QFileInfo info(glob);
    QStringList ports = scan(info.path(), info.fileName()).values();
    ports.sort();
    return ports;
}

QSet<QString> PortWatcher::scan(const QString& folderPath, const QString& pattern) {
    const QDir folder(folderPath);
    QSet<QString> ports;
    // System: device files, and links whatever they point to. Absolute, since the serial port
    // takes a bare name for one in /dev.
    const QStringList names = folder.entryList({pattern}, QDir::AllEntries | QDir::System |
                                                              QDir::Hidden | QDir::CaseSensitive);
    // One device under two names is one port: the first name in order stands for it.
    QSet<dev_t> devices;
    for (const QString& name : names) {
        const QFileInfo port(folder.filePath(name));
        if (!isDevice(port.absoluteFilePath()))
            continue;
        const auto node = DeviceNode::of(port.absoluteFilePath());
        if (node && devices.contains(node->device()))
            continue;
        if (node)
            devices.insert(node->device());
        ports.insert(port.absoluteFilePath());
    }
    return ports;
}
