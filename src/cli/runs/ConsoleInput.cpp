/*
 * Reads standard input when the event loop finds it readable and emits it as bytes for the chip.
 * Each read goes one of two ways: keys from a raw terminal are scanned for the quit keys, other
 * input has its line ends replaced, with state carried from one read to the next. Nothing is read
 * before start has succeeded, and outside Unix it refuses.
 */
#include "runs/ConsoleInput.h"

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
        got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    const bool atEnd = got <= 0;
    if (atEnd) {
        m_ended = true; // end of input (or an unreadable one): the console goes on
        // A descriptor at its end stays readable, so an enabled notifier would fire again and
        // again.
        m_notifier->setEnabled(false);
    }
    const QByteArray data(buffer, atEnd ? 0 : qsizetype(got));
    if (isTerminal())
        fromKeys(data);
    else
        fromLines(data, atEnd);
}

void ConsoleInput::setHeld(bool held) {
    // Once the input has ended, a release must not switch the notifier back on.
    if (m_notifier && !m_ended)
        m_notifier->setEnabled(!held);
}
#else
bool ConsoleInput::start(QString* reason) {
    *reason = QStringLiteral("typing to the chip is not supported on this system");
    return false;
}

bool ConsoleInput::isTerminal() const {
    return false;
}

void ConsoleInput::setHeld(bool) {}
#endif

void ConsoleInput::fromKeys(const QByteArray& keys) {
    QByteArray bytes;
    for (const char key : keys) {
        if (key == kQuitKey || key == kInterruptKey) {
            if (!bytes.isEmpty())
                emit bytesForChip(bytes);
            // Keys before the quit key have been sent and those after it are dropped: "ab",
            // Ctrl-], "cd" sends "ab". Nothing may touch this object after the signal, because
            // MonitorSession destroys it in the handler.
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

// A CR LF or a LF ends a line; a last line without its line end is still a line.
void ConsoleInput::fromLines(const QByteArray& data, bool atEnd) {
    // A CR LF split over two reads still makes one line end: "ab\r" sends "ab" and holds the CR,
    // then "\ncd" is handled as "\r\ncd" and sends the line end and "cd". A held CR that meets the
    // end of input is passed on as text.
    const QByteArray text = std::exchange(m_heldCr, false) ? '\r' + data : data;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        const bool last = i + 1 == text.size();
        if (c == '\n') {
            bytes += m_eol;
            m_lineOpen = false;
        } else if (c == '\r' && last && !atEnd) {
            m_heldCr = true;
        } else if (c != '\r' || last || text.at(i + 1) != '\n') {
            bytes += c;
            m_lineOpen = true;
        }
    }
    if (atEnd && std::exchange(m_lineOpen, false))
        bytes += m_eol;
    if (!bytes.isEmpty())
        emit bytesForChip(bytes);
}
