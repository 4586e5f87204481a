#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

// The device a local port name opens, whatever the name: two links to one pty are one node.
// Locks, lock holders and lending places are all found through it.
class DeviceNode {
public:
    // None for a name that opens nothing here (missing, or not a character device).
    static std::optional<DeviceNode> of(const QString& portName);
    // The path QSerialPort opens for a name: one without a folder lives in /dev.
    static QString pathOf(const QString& portName);

    const QString& path() const { return m_path; }
    // Same for every name of the device; safe in a file name.
    QString key() const;
    // A pseudo-terminal keeps its state after its last close while the other side is open.
    bool isPseudoTerminal() const;
    // The node as /proc/locks names a locked file.
    dev_t fileSystem() const { return m_fileSystem; }
    ino_t inode() const { return m_inode; }
    dev_t device() const { return m_device; }

    bool operator==(const DeviceNode& other) const { return m_device == other.m_device; }

private:
    QString m_path;
    dev_t m_device = 0;
    dev_t m_fileSystem = 0;
    ino_t m_inode = 0;
};
