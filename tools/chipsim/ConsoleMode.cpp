/*
 * Reads what the host types while the firmware runs and produces the firmware's text. Each byte is
 * tried first as part of the soft reset, then as an escape, and otherwise goes on to the AT
 * commands. When a request is returned, the matching state is already cleared.
 */
#include "ConsoleMode.h"

#include "ControlBytes.h"

namespace {

constexpr int kEscapesToBoot = 3;
constexpr char kSoftReset[] = "at+z\n";
constexpr qsizetype kSoftResetSize = sizeof(kSoftReset) - 1;

} // namespace

ConsoleMode::ConsoleMode(ChipIo& io, bool escapeEnters)
    : m_io(io)
    , m_escapeEnters(escapeEnters)
    , m_commands(io) {}

void ConsoleMode::restart() {
    m_commands.clear();
    m_escapes = 0;
    m_softResetMatched = 0;
}

ConsoleMode::Request ConsoleMode::feed(quint8 byte) {
    if (completesSoftReset(byte)) {
        // The AT parser has already been fed "at+z", so it is cleared along with the match count,
        // which must return to 0 before the next byte is compared.
        restart();
        return Request::SoftReset;
    }
    // Escapes must be adjacent: ESC ESC x ESC counts 1, 2, 0, 1 and stays in the console.
    m_escapes = byte == ControlBytes::ESC ? m_escapes + 1 : 0;
    if (m_escapeEnters && m_escapes >= kEscapesToBoot) {
        restart();
        return Request::Bootloader;
    }
    m_commands.feed(byte);
    return Request::None;
}

// No byte of the sequence but its first is an 'a', so a mismatch can only restart the match
// at this very byte.
bool ConsoleMode::completesSoftReset(quint8 byte) {
    if (byte == quint8(kSoftReset[m_softResetMatched]))
        ++m_softResetMatched;
    else
        m_softResetMatched = byte == quint8(kSoftReset[0]) ? 1 : 0;
    return m_softResetMatched == kSoftResetSize;
}

void ConsoleMode::sendBanner() {
    m_io.send(QByteArray("W800 simulated firmware ") + AtCommands::kVersion + " booted\r\n");
}

QByteArray ConsoleMode::nextLine() {
    // Shared by ticks and floods and kept across restart(), so numbering continues.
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
    // Whole lines overshoot the size, so the cut can fall inside a line or a multi-byte character.
    text.truncate(size);
    m_io.send(text);
}
