#pragma once

#include "link/DeviceNode.h"

#include <QString>
#include <sys/types.h>

// Who holds a local port, as far as this machine lets us see: the process whose lock is on the
// device (tio, picocom, pyserial and Tarnwell lock with flock()), else the pid in a lock file
// (Qt, minicom and other UUCP-style lockers), else a process with the device open.
namespace PortHolder {
// "tio (pid 4242)", or empty when no holder is known.
QString of(const DeviceNode& node);
// "tio (pid 4242)" for a running process, or empty.
QString describeProcess(pid_t pid);
// "/dev/ttyUSB0 is in use by tio (pid 4242)", or "... by another program".
QString heldText(const QString& shownPort, const QString& holder);
} // namespace PortHolder
