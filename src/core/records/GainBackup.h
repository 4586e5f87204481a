#pragma once

#include "GainTable.h"

#include <QString>

// The chip's gain table kept aside before it is overwritten. One line per backup, appended:
// "<local date and time>\t<MAC reply line>\t<gain reply line>".
namespace GainBackup {
// Raises Failure naming the file and why it could not be written.
void append(const QString& path, const QString& macLine, const QString& gainLine);
// The table of the latest backup for the chip with this MAC reply line. Raises Failure when
// the file cannot be read or holds no backup for the chip.
GainTable latestFor(const QString& path, const QString& macLine);
} // namespace GainBackup
