/*
 * Works out both CRCs with one shared bit-by-bit loop, told apart only by the start value, and the
 * checksum as a plain byte sum.
 */
#include "Checksums.h"

namespace checksums {
namespace {

quint16 crc16(const QByteArray& data, quint16 crc) {
    for (const char c : data) {
        // The cast to quint8 keeps bytes from 0x80 up from being sign-extended.
        crc ^= quint16(quint8(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

} // namespace

quint16 crcCcittFalse(const QByteArray& data) {
    return crc16(data, 0xFFFF);
}

quint16 crcXmodem(const QByteArray& data) {
    return crc16(data, 0);
}

quint8 sum8(const QByteArray& data) {
    quint8 sum = 0;
    for (const char c : data)
        sum = quint8(sum + quint8(c));
    return sum;
}

} // namespace checksums
