#pragma once

#include <QByteArrayView>

// CRC-16/XMODEM bit by bit: an oracle independent of the table-driven code under test.
inline quint16 referenceCrcXmodem(QByteArrayView data, quint16 crc = 0) {
    for (const char c : data) {
        crc ^= quint16(quint8(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}
