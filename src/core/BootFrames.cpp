/*
 * Builds the byte frames sent to the bootloader and checks the texts they are made from. Each
 * command function hands its word and arguments to buildFrame(), which adds the start byte, length
 * and checksum. Gain text passes through hexToBytes() first, so malformed input raises Failure
 * before a frame exists.
 */
#include "BootFrames.h"

#include "Failure.h"
#include "xmodem/xmodem.h"

#include <QtEndian>

namespace BootFrames {

namespace {

constexpr char StartByte = 0x21;
constexpr quint16 CcittFalseInit = 0xFFFF;

template <typename T> QByteArray littleEndian(T value) {
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

bool isHexDigit(QChar c) {
    // A character outside Latin-1 becomes 0 here and is therefore refused.
    const char l = c.toLatin1();
    return (l >= '0' && l <= '9') || (l >= 'a' && l <= 'f') || (l >= 'A' && l <= 'F');
}

} // namespace

// Same polynomial and bit order as the XMODEM CRC, only the start value differs.
quint16 crc16CcittFalse(QByteArrayView data) {
    return XMODEM::calc_crc(data, CcittFalseInit);
}

QByteArray buildFrame(quint32 commandWord, const QByteArray& args) {
    // The checksum covers only this part, the command word and arguments, not the start byte or
    // length.
    const QByteArray body = littleEndian(commandWord) + args;
    // Counts the CRC and the body, but not the start byte or itself: an erase frame has a 4-byte
    // body, so the length is 6 and the whole frame 9 bytes. The field is 16 bits wide, so a body
    // may hold at most 65533 bytes.
    const auto length = quint16(sizeof(quint16) + body.size());
    return StartByte + littleEndian(length) + littleEndian(crc16CcittFalse(body)) + body;
}

QByteArray flashEraseFrame() {
    return buildFrame(FlashEraseCommand);
}

QByteArray gainReadFrame() {
    // The argument is the table size, 84, as a 32-bit value.
    return buildFrame(GainReadCommand, littleEndian(quint32(GainTableSize)));
}

QByteArray macReadFrame() {
    return buildFrame(MacReadCommand);
}

QByteArray secureBootEraseFrame() {
    return buildFrame(SecureBootEraseCommand);
}

std::optional<QByteArray> baudRateFrame(const QString& speedText) {
    for (const QString& speed : supportedUpgradeSpeeds()) {
        if (speedText == speed)
            return buildFrame(BaudRateCommand, littleEndian(quint32(speed.toUInt())));
    }
    return std::nullopt;
}

QStringList supportedUpgradeSpeeds() {
    return {QStringLiteral("2000000"), QStringLiteral("1000000"), QStringLiteral("921600"),
            QStringLiteral("460800"), QStringLiteral("115200")};
}

QByteArray hexToBytes(const QString& hex) {
    // Both checks are needed because QByteArray::fromHex() skips invalid characters silently and
    // would return different bytes instead of failing.
    if (hex.size() % 2 != 0)
        throw Failure(QStringLiteral("hex text has an odd number of digits (%1)").arg(hex.size()));
    for (const QChar c : hex) {
        if (!isHexDigit(c))
            throw Failure(QStringLiteral("hex text holds '%1', which is not a hex digit").arg(c));
    }
    return QByteArray::fromHex(hex.toLatin1());
}

QString gainWriteFrameHex(const QString& gainText) {
    QString digits = gainText;
    // "0x74, 0x66" is reduced to "7466" before it is decoded.
    digits.remove(QLatin1Char(' '))
        .remove(QLatin1String("0x"), Qt::CaseInsensitive)
        .remove(QLatin1Char(','));
    QByteArray table;
    try {
        table = hexToBytes(digits);
    } catch (const Failure& failure) {
        throw Failure(
            QStringLiteral("Gain text is not a list of hex bytes: %1").arg(failure.text()));
    }
    // A full table is 168 digits; with the 4-byte command word the frame's body is 88 bytes.
    if (table.size() != GainTableSize)
        throw Failure(QStringLiteral("Gain text gives %1 bytes; the gain table needs %2")
                          .arg(table.size())
                          .arg(GainTableSize));
    return QString::fromLatin1(buildFrame(GainWriteCommand, table).toHex().toUpper());
}

} // namespace BootFrames
