#pragma once

#include <QByteArray>
#include <QString>

// Collects a bootloader command frame byte by byte (start byte 0x21, 16-bit length, CRC,
// command word, arguments, all little-endian) and checks its length and CRC.
class FrameParser {
public:
    static constexpr quint8 kStart = 0x21;

    struct Result {
        enum class Kind { Incomplete, Good, Bad } kind = Kind::Incomplete;
        QByteArray frame;
        QString problem; // "length" or "crc" when Bad
    };

    // The first byte fed must be kStart.
    Result feed(quint8 byte);
    bool busy() const { return !m_bytes.isEmpty(); }
    // Drops an unfinished frame and returns its bytes.
    QByteArray abandon();

    static quint32 commandWord(const QByteArray& frame);
    static QByteArray arguments(const QByteArray& frame);

private:
    Result finish(Result::Kind kind, const QString& problem = {});
    bool lengthFitsCommand() const;

    QByteArray m_bytes;
};
