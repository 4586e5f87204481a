#pragma once

#include <QString>

struct BoardReport;

// What a board is known by: its MAC. Everything that tells boards apart asks here.
namespace BoardKey {
// Empty when the attempt never learned it.
QString of(const BoardReport& report);
// The ledger's column it is read from.
QString sourceColumn();
// Where a board sits, for an attempt that never learned its key: station and port.
QString placeOf(const BoardReport& report);
} // namespace BoardKey
