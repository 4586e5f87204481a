/*
 * Three filters that carry state from one piece of a stream to the next, so the result does not
 * depend on where the pieces are cut. The dump keeps a short row and its offset, the stamper
 * whether a line has just ended, and the watch the last bytes it saw.
 */
#include "worker/ConsoleFilters.h"

namespace {
constexpr char kDigits[] = "0123456789abcdef";
// "oooooooo  " + 16 x "xx " + " |" + 16 ASCII + "|\n"
constexpr int kRowLength = 10 + 3 * HexDump::kRowSize + 2 + HexDump::kRowSize + 2;
} // namespace

QByteArray HexDump::add(const QByteArray& bytes) {
    m_pending.append(bytes);
    // With 20 bytes waiting, one row comes out and 4 bytes stay for the next call.
    const qsizetype full = m_pending.size() / kRowSize;
    QByteArray rows;
    rows.reserve(full * kRowLength);
    for (qsizetype row = 0; row < full; ++row)
        appendRow(rows, m_pending.constData() + row * kRowSize, kRowSize);
    m_pending.remove(0, full * kRowSize);
    return rows;
}

QByteArray HexDump::flush() {
    QByteArray rest;
    if (!m_pending.isEmpty())
        appendRow(rest, m_pending.constData(), int(m_pending.size()));
    m_pending.clear();
    return rest;
}

void HexDump::appendRow(QByteArray& rows, const char* bytes, int count) {
    rows += QByteArray::number(m_offset, 16).rightJustified(8, '0');
    rows += "  ";
    for (int i = 0; i < kRowSize; ++i) {
        // A short row is padded with blanks so that its ASCII column lines up with the full rows.
        if (i >= count) {
            rows += "   ";
            continue;
        }
        const auto byte = uchar(bytes[i]);
        rows += kDigits[byte >> 4];
        rows += kDigits[byte & 0xF];
        rows += ' ';
    }
    rows += " |";
    for (int i = 0; i < count; ++i) {
        const auto byte = uchar(bytes[i]);
        rows += byte >= 0x20 && byte < 0x7f ? char(byte) : '.';
    }
    rows += "|\n";
    m_offset += count;
}

QByteArray LineStamper::stamp(const QByteArray& text, const QTime& now) {
    const QByteArray prefix = now.toString(QStringLiteral("[HH:mm:ss.zzz] ")).toLatin1();
    QByteArray stamped;
    stamped.reserve(text.size() + prefix.size() * (text.count('\n') + 1));
    for (qsizetype at = 0; at < text.size();) {
        if (m_atLineStart)
            stamped += prefix;
        const qsizetype newline = text.indexOf('\n', at);
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        stamped.append(text.constData() + at, end - at);
        // Text without a final newline leaves the line open, so the next call continues it without
        // a second stamp.
        m_atLineStart = newline >= 0;
        at = end;
    }
    return stamped;
}

bool TextWatch::feed(const QByteArray& piece) {
    if (m_seen || !isActive())
        return m_seen;
    const QByteArray window = m_tail + piece;
    m_seen = window.contains(m_text);
    // One byte short of the text: for "ready" 4 bytes stay, enough to complete a split match.
    m_tail = window.right(m_text.size() - 1);
    return m_seen;
}
