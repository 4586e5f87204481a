#pragma once

#include <QtGlobal>

// The control bytes of the serial conversation, as the chip sees them.
namespace ControlBytes {
inline constexpr quint8 SOH = 0x01;
inline constexpr quint8 STX = 0x02;
inline constexpr quint8 EOT = 0x04;
inline constexpr quint8 ACK = 0x06;
inline constexpr quint8 NAK = 0x15;
inline constexpr quint8 CAN = 0x18;
inline constexpr quint8 ESC = 0x1B;
} // namespace ControlBytes
