/*
 * Reads standard input whenever the notifier reports it readable and emits the bytes for the chip.
 * onReadable() passes each block to fromKeys() when the terminal is in raw mode, otherwise to
 * fromLines(), which holds an unfinished line until a later read. Outside Unix start() refuses
 * with a reason, and nothing is read.
 */
#include "ConsoleInput.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

ConsoleInput::ConsoleInput(QByteArray eol, QObject* parent)
    : QObject(parent)
    , m_eol(std::move(eol)) {}

ConsoleInput::~ConsoleInput() = default;

#ifdef Q_OS_UNIX
bool ConsoleInput::start(QString*) {
    m_terminal = std::make_unique<RawTerminal>(STDIN_FILENO);
    m_notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ConsoleInput::onReadable);
    return true;
}

bool ConsoleInput::isTerminal() const {
    return m_terminal && m_terminal->isActive();
}

void ConsoleInput::onReadable() {
    char buffer[4096];
    ssize_t got;
    do {
        // A signal can interrupt the read before any byte arrives; that is no end of input, so it
        // is tried again.
        got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    const bool atEnd = got <= 0;
    // A pipe at its end stays readable, so an enabled notifier would fire again and again.
    if (atEnd)
        m_notifier->setEnabled(false); // end of input (or an unreadable one): the console goes on
    const QByteArray data(buffer, atEnd ? 0 : qsizetype(got));
    if (isTerminal())
        fromKeys(data);
    else
        fromLines(data, atEnd);
}
#else
bool ConsoleInput::start(QString* reason) {
    *reason = QStringLiteral("typing to the chip is not supported on this system");
    return false;
}

bool ConsoleInput::isTerminal() const {
    return false;
}
#endif

void ConsoleInput::fromKeys(const QByteArray& keys) {
    QByteArray bytes;
    for (const char key : keys) {
        // Keys typed ahead of the quit key still reach the chip and those after it are dropped:
        // "ab", Ctrl-], "c" sends "ab" and then quits.
        if (key == kQuitKey || key == kInterruptKey) {
            if (!bytes.isEmpty())
                emit bytesForChip(bytes);
            emit quitRequested();
            return;
        }
        if (key == '\r')
            bytes += m_eol;
        else
            bytes += key;
    }
    if (!bytes.isEmpty())
        emit bytesForChip(bytes);
}

// A last line without its line end is still a line.
void ConsoleInput::fromLines(const QByteArray& data, bool atEnd) {
    m_partialLine += data;
    QByteArray bytes;
    qsizetype end;
    // With "\r" as the line end, "ab\r\ncd" sends "ab\r" and keeps "cd"; the next block continues
    // that line, or the end of the input sends "cd\r".
    while ((end = m_partialLine.indexOf('\n')) >= 0) {
        QByteArray line = m_partialLine.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        bytes += line + m_eol;
        m_partialLine.remove(0, end + 1);
    }
    if (atEnd && !m_partialLine.isEmpty())
        bytes += std::exchange(m_partialLine, QByteArray()) + m_eol;
    if (!bytes.isEmpty())
        emit bytesForChip(bytes);
}
