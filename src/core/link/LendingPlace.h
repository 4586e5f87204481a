#pragma once

#include "link/DeviceNode.h"

#include <QString>

// Where the holder of a local port listens for another Tarnwell process that asks to borrow
// it: a Unix socket named after the device in a folder of the user's own
// ($XDG_RUNTIME_DIR/tarnwell, else /tmp/tarnwell-UID), mode 0700, so that no other user can
// reach it. Empty where no such folder can be had.
namespace LendingPlace {
QString socketPath(const DeviceNode& node);
} // namespace LendingPlace
