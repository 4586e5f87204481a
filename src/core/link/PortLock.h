#pragma once

#include "link/DeviceNode.h"
#include "values/Failure.h"

#include <memory>

// Raised when another process holds the port; the text names the holder where it is known.
class PortHeld : public Failure {
public:
    PortHeld(const QString& text, DeviceNode node)
        : Failure(text, FailureCause::PortBusy)
        , m_node(std::move(node)) {}

    const DeviceNode& node() const { return m_node; }

private:
    DeviceNode m_node;
};

// A local port held the way tio, picocom and pyserial hold one: flock() on a descriptor of the
// device, so that each of them and Tarnwell see it taken. The lock goes with the descriptor,
// so a holder that dies leaves none behind.
class PortLock {
public:
    // Takes the lock before the port is set up, so that a holder's line is never touched.
    // Raises PortHeld naming the holder. None where the device cannot be opened: the port's
    // own open then says why.
    static std::unique_ptr<PortLock> take(const DeviceNode& node, const QString& shownPort);
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Once the port is open: other opens of a serial device fail with "busy", which keeps out
    // programs that do not lock (cat, screen). Root's tools still open it, as the kernel lets
    // them. Not on a pseudo-terminal: there the mark outlives its holder while the other side
    // stays open, and a holder that died would leave the port closed to everyone else.
    void makeExclusive();

private:
    PortLock(int descriptor, bool mayBeExclusive)
        : m_descriptor(descriptor)
        , m_mayBeExclusive(mayBeExclusive) {}

    int m_descriptor;
    bool m_mayBeExclusive;
    bool m_exclusive = false;
};
