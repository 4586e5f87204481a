/*
 * Sends bytes through the hex dump or the decoder, then stamps whatever text comes out.
 */
#include "worker/ConsoleStream.h"

void ConsoleStream::setHex(bool hex) {
    m_hex = hex;
    // Drops bytes still held back; flush() beforehand shows them.
    m_dump = HexDump();
}

QByteArray ConsoleStream::show(const QByteArray& bytes) {
    return stamped(m_hex ? m_dump.add(bytes) : m_decoder.decode(bytes));
}

QByteArray ConsoleStream::flush() {
    return stamped(m_dump.flush());
}

QByteArray ConsoleStream::stamped(const QByteArray& text) {
    return m_timestamps && !text.isEmpty() ? m_stamper.stamp(text, QTime::currentTime()) : text;
}
