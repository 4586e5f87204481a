#pragma once

#include "values/AdapterIdentity.h"

#include <QString>

// The USB adapter behind a serial port.
struct SerialAdapter {
    AdapterIdentity identity;
    QString description; // as the system names it, e.g. "CP2102 USB to UART Bridge Controller"
};

// Looks adapters up in one enumeration of the system's ports, shared by every board: an
// enumeration costs tens of milliseconds, too much to repeat for each of sixteen boards started
// at once on the window's thread. A link (/dev/serial/by-id/...) is followed to its device.
namespace SerialAdapters {
// Any thread. Enumerates again for a port not seen in an enumeration under a second old.
SerialAdapter of(const QString& port);
} // namespace SerialAdapters
