/*
 * Gathers one frame across calls and judges it as soon as enough bytes are in. The length field is
 * checked first, since it decides how many bytes to wait for, then the CRC, then the argument size
 * for known commands. A verdict, good or bad, hands over the collected bytes and empties the
 * buffer, so the next byte begins a new frame.
 */
#include "FrameParser.h"

#include "Checksums.h"

#include <QtEndian>
#include <map>

namespace {

constexpr qsizetype kHeaderSize = 3;    // start byte and length
// Two CRC bytes and four command bytes, so commandWord() can read any frame that passes this
// minimum.
constexpr qsizetype kCrcAndCommand = 6; // the least a length field can count
constexpr qsizetype kCrcOffset = 3;
constexpr qsizetype kCommandOffset = 5;
constexpr qsizetype kArgumentsOffset = 9;
constexpr qsizetype kLongestLength = 1024;

// Argument sizes of the commands the bootloader knows; others are accepted as unknown.
const std::map<quint32, qsizetype> kArgumentSizes = {
    {0x31, 4}, {0x32, 0}, {0x35, 84}, {0x36, 4}, {0x38, 0}, {0x3F, 0},
};

quint16 le16(const QByteArray& bytes, qsizetype offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace

FrameParser::Result FrameParser::feed(quint8 byte) {
    m_bytes.append(char(byte));
    if (m_bytes.size() < kHeaderSize)
        return {};
    const qsizetype length = le16(m_bytes, 1);
    // Rejected at the third byte, so a damaged length cannot keep the parser waiting for up to
    // 65535 more bytes.
    if (length < kCrcAndCommand || length > kLongestLength)
        return finish(Result::Kind::Bad, QStringLiteral("length"));
    if (m_bytes.size() < kHeaderSize + length)
        return {};
    // The CRC covers the command word and arguments, not the start byte, the length or itself.
    if (checksums::crcCcittFalse(m_bytes.mid(kCommandOffset)) != le16(m_bytes, kCrcOffset))
        return finish(Result::Kind::Bad, QStringLiteral("crc"));
    if (!lengthFitsCommand())
        return finish(Result::Kind::Bad, QStringLiteral("length"));
    return finish(Result::Kind::Good);
}

bool FrameParser::lengthFitsCommand() const {
    const auto known = kArgumentSizes.find(commandWord(m_bytes));
    // Command 0x31 takes 4 argument bytes: its length field is 10, the frame 13 bytes, and 13 - 9
    // = 4.
    return known == kArgumentSizes.end() || known->second == m_bytes.size() - kArgumentsOffset;
}

FrameParser::Result FrameParser::finish(Result::Kind kind, const QString& problem) {
    // The frame is copied before the buffer is cleared; a bad one keeps its bytes too.
    Result result{kind, m_bytes, problem};
    m_bytes.clear();
    return result;
}

QByteArray FrameParser::abandon() {
    QByteArray bytes;
    bytes.swap(m_bytes);
    return bytes;
}

quint32 FrameParser::commandWord(const QByteArray& frame) {
    return qFromLittleEndian<quint32>(frame.constData() + kCommandOffset);
}

QByteArray FrameParser::arguments(const QByteArray& frame) {
    return frame.mid(kArgumentsOffset);
}
