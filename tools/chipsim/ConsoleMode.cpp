#include "ConsoleMode.h"

#include "ControlBytes.h"

namespace {

constexpr int kEscapesToBoot = 3;

} // namespace

ConsoleMode::ConsoleMode(ChipIo& io)
    : m_io(io) {}

bool ConsoleMode::feed(quint8 byte) {
    m_escapes = byte == ControlBytes::ESC ? m_escapes + 1 : 0;
    return m_escapes >= kEscapesToBoot;
}

QByteArray ConsoleMode::nextLine() {
    ++m_lines;
    const QString text = m_lines % 2 ? QStringLiteral("W800 模拟芯片 tick %1\r\n")
                                     : QStringLiteral("W800 simulated chip, tick %1\r\n");
    return text.arg(m_lines).toUtf8();
}

void ConsoleMode::sendLine() {
    m_io.send(nextLine());
}

void ConsoleMode::sendFlood(qint64 size) {
    QByteArray text;
    text.reserve(size);
    while (text.size() < size)
        text += nextLine();
    text.truncate(size);
    m_io.send(text);
}
