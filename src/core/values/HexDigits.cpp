/*
 * Decodes hex text strictly: length and characters are checked first, because QByteArray::fromHex
 * skips invalid characters silently. Empty text gives no bytes.
 */
#include "values/HexDigits.h"

#include "values/Failure.h"

namespace {
bool isHexDigit(QChar c) {
    // A character outside Latin-1 becomes 0 and fails the ranges.
    const char l = c.toLatin1();
    return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F');
}
} // namespace

QByteArray HexDigits::toBytes(const QString& hex) {
    if (hex.size() % 2 != 0)
        throw Failure(QStringLiteral("hex text has an odd number of digits (%1)").arg(hex.size()));
    for (const QChar c : hex) {
        if (!isHexDigit(c))
            throw Failure(QStringLiteral("hex text holds '%1', which is not a hex digit").arg(c));
    }
    return QByteArray::fromHex(hex.toLatin1());
}
