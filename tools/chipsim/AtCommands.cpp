#include "AtCommands.h"

namespace {

constexpr qsizetype kLongestLine = 256; // the rest of a longer line is dropped

} // namespace

AtCommands::AtCommands(ChipIo& io)
    : m_io(io) {}

void AtCommands::feed(quint8 byte) {
    if (byte == '\r' || byte == '\n') {
        if (!m_line.isEmpty())
            answer(m_line);
        m_line.clear();
        return;
    }
    // Control bytes (ESC floods among them) are no part of a command.
    if (byte >= 0x20 && m_line.size() < kLongestLine)
        m_line.append(char(byte));
}

void AtCommands::answer(const QByteArray& command) {
    m_io.report(QStringLiteral("at ") + QString::fromLatin1(command));
    const QByteArray upper = command.toUpper();
    if (upper == "AT")
        m_io.send("OK\r\n");
    else if (upper == "AT+VER")
        m_io.send(QByteArray("+OK=") + kVersion + "\r\n");
    else
        m_io.send("+ERR\r\n");
}
