#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// The bootloader's command frames: 0x21, length, CRC-16/CCITT-FALSE, command word, arguments,
// all little-endian. Every frame, fixed or not, comes from the one builder.
namespace BootFrames {

inline constexpr quint32 BaudRateCommand = 0x31;
inline constexpr quint32 FlashEraseCommand = 0x32;
inline constexpr quint32 GainWriteCommand = 0x35;
inline constexpr quint32 GainReadCommand = 0x36;
inline constexpr quint32 MacReadCommand = 0x38;
inline constexpr quint32 SecureBootEraseCommand = 0x3F;

inline constexpr int GainTableSize = 84;

quint16 crc16CcittFalse(QByteArrayView data);
QByteArray buildFrame(quint32 commandWord, const QByteArray& args = {});

QByteArray flashEraseFrame();
QByteArray gainReadFrame();
QByteArray macReadFrame();
QByteArray secureBootEraseFrame();

// The frame for one of the supported speed texts, compared exactly; nullopt for any other text.
std::optional<QByteArray> baudRateFrame(const QString& speedText);
QStringList supportedUpgradeSpeeds();

// Pairs of hex digits in either case, no separators; anything else raises Failure.
QByteArray hexToBytes(const QString& hex);

// The gain-write frame as upper-case hex text, from a gain text such as "0x74, 0x66, ...".
// Spaces, "0x"/"0X" prefixes and commas are ignored; the table must come to exactly 84 bytes.
QString gainWriteFrameHex(const QString& gainText);

} // namespace BootFrames
