#pragma once

#include <QtGlobal>

// The bytes of XMODEM as the flasher speaks it to the bootloader, and the shape of its blocks.
// The simulated chip keeps its own on purpose: it is the flasher's independent peer.
namespace Xmodem {

constexpr char Soh = 0x01; // starts a 128-byte block
constexpr char Stx = 0x02; // starts a 1024-byte block
constexpr char Eot = 0x04;
constexpr char Ack = 0x06;
constexpr char Nak = 0x15; // also the receiver's call for checksum blocks
constexpr char Can = 0x18;
// The receiver's call for CRC blocks; the bootloader streams it while it is ready.
constexpr char CrcRequest = 'C';
constexpr char Pad = 0x1A;

constexpr qsizetype ShortBlockData = 128;
constexpr qsizetype LongBlockData = 1024;
// The start byte, the block number and its complement.
constexpr qsizetype HeaderSize = 3;
constexpr qsizetype CrcSize = 2;

// A CRC block as it goes over the line.
constexpr qsizetype crcBlockSize(qsizetype dataSize) {
    return HeaderSize + dataSize + CrcSize;
}

} // namespace Xmodem
