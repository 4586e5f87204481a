/*
 * Turns console output into log text in one of two modes: text() and bytes() each give an empty
 * string in the other's mode, and what they do return passes through stamped, as does flush().
 */
#include "console/ConsoleFormat.h"

// A new dump starts at offset zero, as the monitor's does.
void ConsoleFormat::setHex(bool hex) {
    m_hex = hex;
    m_dump = HexDump();
}

QString ConsoleFormat::text(const QString& text, const QTime& now) {
    return m_hex ? QString() : stamped(text, now);
}

QString ConsoleFormat::bytes(const QByteArray& bytes, const QTime& now) {
    return m_hex ? stamped(m_dump.add(bytes), now) : QString();
}

QString ConsoleFormat::flush(const QTime& now) {
    return stamped(m_dump.flush(), now);
}

QString ConsoleFormat::stamped(const QString& text, const QTime& now) {
    return m_timestamps && !text.isEmpty() ? m_stamper.stamp(text, now) : text;
}
