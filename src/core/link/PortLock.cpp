/*
 * Holds a device through a descriptor of its own, apart from the one the port is used through:
 * flock() at first, the terminal's exclusive mark on request. Destruction gives up both.
 */
#include "link/PortLock.h"

#include "link/PortHolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::unique_ptr<PortLock> PortLock::take(const DeviceNode& node, const QString& shownPort) {
    // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY the device from becoming our
    // controlling terminal.
    const int descriptor = ::open(QFile::encodeName(node.path()).constData(),
                                  O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // Busy: another holder made the device exclusive.
    if (descriptor < 0 && errno == EBUSY)
        throw PortHeld(PortHolder::heldText(shownPort, PortHolder::of(node)), node);
    if (descriptor < 0)
        return nullptr;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        throw PortHeld(PortHolder::heldText(shownPort, PortHolder::of(node)), node);
    }
    return std::unique_ptr<PortLock>(new PortLock(descriptor, !node.isPseudoTerminal()));
}

PortLock::~PortLock() {
    // The mark belongs to the terminal, not to this descriptor, so it is cleared explicitly,
    // before the close.
    if (m_exclusive)
        ::ioctl(m_descriptor, TIOCNXCL);
    ::close(m_descriptor);
}

void PortLock::makeExclusive() {
    if (m_mayBeExclusive && !m_exclusive)
        m_exclusive = ::ioctl(m_descriptor, TIOCEXCL) == 0;
}
