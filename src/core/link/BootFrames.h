#pragma once

#include "values/GainTable.h"
#include "values/UpgradeSpeed.h"

#include <QByteArray>
#include <QByteArrayView>

// The bootloader's command frames: 0x21, length, CRC-16/CCITT-FALSE, command word, arguments,
// all little-endian. Every frame, fixed or not, comes from the one builder.
namespace BootFrames {

inline constexpr quint32 BaudRateCommand = 0x31;
inline constexpr quint32 FlashEraseCommand = 0x32;
inline constexpr quint32 GainWriteCommand = 0x35;
inline constexpr quint32 GainReadCommand = 0x36;
inline constexpr quint32 MacReadCommand = 0x38;
inline constexpr quint32 SecureBootEraseCommand = 0x3F;

quint16 crc16CcittFalse(QByteArrayView data);
QByteArray buildFrame(quint32 commandWord, const QByteArray& args = {});

QByteArray flashEraseFrame();
QByteArray gainReadFrame();
QByteArray macReadFrame();
QByteArray secureBootEraseFrame();

QByteArray baudRateFrame(UpgradeSpeed speed);
QByteArray gainWriteFrame(const GainTable& table);

} // namespace BootFrames
