#pragma once

#include <QByteArray>

// Bitwise check values, written independently of the host's table-driven ones so that the
// simulator is an oracle for them.
namespace checksums {

// CRC-16/CCITT-FALSE: poly 0x1021, init 0xFFFF; guards bootloader command frames.
quint16 crcCcittFalse(const QByteArray& data);
// CRC-16/XMODEM: poly 0x1021, init 0; guards XMODEM blocks in CRC mode.
quint16 crcXmodem(const QByteArray& data);
// Sum of the bytes modulo 256; guards XMODEM blocks in checksum mode.
quint8 sum8(const QByteArray& data);

} // namespace checksums
