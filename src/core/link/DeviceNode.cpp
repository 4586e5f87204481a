/*
 * Resolves a port name with stat(), which follows symbolic links, so the device number it keeps
 * does not depend on the name used. The key and the pseudo-terminal test are worked out from that
 * number.
 */
#include "link/DeviceNode.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// Unix98 pty slaves: majors 136 to 143.
constexpr unsigned kFirstPtyMajor = 136;
constexpr unsigned kLastPtyMajor = 143;
} // namespace

QString DeviceNode::pathOf(const QString& portName) {
    const bool hasFolder = portName.startsWith('/') || portName.startsWith(QStringLiteral("./")) ||
                           portName.startsWith(QStringLiteral("../"));
    return hasFolder ? portName : QStringLiteral("/dev/") + portName;
}

std::optional<DeviceNode> DeviceNode::of(const QString& portName) {
    const QString path = pathOf(portName);
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return std::nullopt;
    DeviceNode node;
    node.m_path = path;
    // st_rdev is the device the node stands for, st_dev the file system the node itself lies on.
    node.m_device = status.st_rdev;
    node.m_fileSystem = status.st_dev;
    node.m_inode = status.st_ino;
    return node;
}

// Major 188 and minor 0 give "c188-0", without slashes whatever the path was.
QString DeviceNode::key() const {
    return QStringLiteral("c%1-%2").arg(major(m_device)).arg(minor(m_device));
}

bool DeviceNode::isPseudoTerminal() const {
    const unsigned deviceMajor = major(m_device);
    return deviceMajor >= kFirstPtyMajor && deviceMajor <= kLastPtyMajor;
}
