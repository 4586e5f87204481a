#include "link/BootFrames.h"

#include "link/xmodem/XmodemSender.h"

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

} // namespace

// Same polynomial and bit order as the XMODEM CRC, only the start value differs.
quint16 crc16CcittFalse(QByteArrayView data) {
    return XmodemSender::crc16(data, CcittFalseInit);
}

QByteArray buildFrame(quint32 commandWord, const QByteArray& args) {
    const QByteArray body = littleEndian(commandWord) + args;
    const auto length = quint16(sizeof(quint16) + body.size());
    return StartByte + littleEndian(length) + littleEndian(crc16CcittFalse(body)) + body;
}

QByteArray flashEraseFrame() {
    return buildFrame(FlashEraseCommand);
}

QByteArray gainReadFrame() {
    return buildFrame(GainReadCommand, littleEndian(quint32(GainTable::Size)));
}

QByteArray macReadFrame() {
    return buildFrame(MacReadCommand);
}

QByteArray secureBootEraseFrame() {
    return buildFrame(SecureBootEraseCommand);
}

QByteArray baudRateFrame(UpgradeSpeed speed) {
    return buildFrame(BaudRateCommand, littleEndian(quint32(UpgradeSpeeds::baud(speed))));
}

QByteArray gainWriteFrame(const GainTable& table) {
    return buildFrame(GainWriteCommand, table.bytes());
}

} // namespace BootFrames
