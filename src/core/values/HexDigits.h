#pragma once

#include <QByteArray>
#include <QString>

namespace HexDigits {
// Pairs of hex digits in either case, no separators; anything else raises Failure.
QByteArray toBytes(const QString& hex);
} // namespace HexDigits
