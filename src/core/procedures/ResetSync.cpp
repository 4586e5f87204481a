#include "ResetSync.h"

#include "BootCommands.h"
#include "Diagnostics.h"

#include <QDeadlineTimer>

using namespace std::chrono_literals;

namespace {
const QByteArray kSoftReset = QByteArrayLiteral("at+z\n");
constexpr char kEsc = 27;
constexpr auto kFloodPeriod = 10ms;
// Reads between two pours of the flood are this short, so it keeps its pace.
constexpr auto kFloodRead = 10ms;
constexpr auto kHalfPulse = 150ms;
constexpr int kDrainChunk = 4096;
} // namespace

QString readMacLine(BootLink& link) {
    const QString reply = BootCommands(link.line()).read_mac();
    link.sink().reportMacRead(reply.trimmed());
    return reply;
}

ResetSync::ResetSync(BootLink& link)
    : m_link(link) {}

QString ResetSync::sync_Reset() {
    for (const char byte : kSoftReset)
        rst_putc(QByteArray(1, byte));
    rst_flushinput();
    m_link.line().setReadTimeout(kFloodRead);
    m_lastFlood.invalidate();
    hard_reset_target();
    const QString waiting = QStringLiteral("Waiting for restarting device ...");
    diagnostic(waiting);
    m_link.sink().reportMessage(waiting + QStringLiteral("\r\n"));
    if (!m_link.waitForReadySignal(m_link.limits().resetTimeout, [this] { return pourEscapes(); }))
        throw Failure(QStringLiteral("Wait for reset timeout.\r\n"));
    m_link.pauseFor(100ms);
    const QString mac = readMacLine(m_link);
    m_link.sink().reportMessage(QStringLiteral("\n") + mac);
    return mac;
}

// A firmware that is busy or gone may refuse the bytes; the wait decides.
void ResetSync::rst_putc(const QByteArray& data) {
    try {
        BootCommands(m_link.line()).putc(data);
    } catch (const Failure& failure) {
        diagnostic(failure.text());
    }
}

void ResetSync::rst_flushinput() {
    try {
        m_link.line().discardInput();
    } catch (const Failure&) {
    }
}

// A line without RTS (a pty, some adapters) skips the pulse: the soft reset may do.
void ResetSync::hard_reset_target() {
    if (!setRts(true))
        return;
    floodFor(kHalfPulse);
    setRts(false);
    floodFor(kHalfPulse);
}

bool ResetSync::setRts(bool high) {
    try {
        m_link.line().setRts(high);
        return true;
    } catch (const Failure& failure) {
        diagnostic(QStringLiteral("No RTS pulse, the soft reset goes on alone: ") + failure.text());
        return false;
    }
}

// The chip is held in reset meanwhile: what it sends is noise.
void ResetSync::floodFor(std::chrono::milliseconds duration) {
    const QDeadlineTimer end(duration);
    while (!end.hasExpired()) {
        pourEscapes();
        m_link.getc(1);
    }
}

// Three ESC bytes, then the input is taken off the line; the bytes are handed back so that a
// 'C' of the ready signal that came meanwhile still counts.
QByteArray ResetSync::pourEscapes() {
    if (m_lastFlood.isValid() && m_lastFlood.elapsed() < kFloodPeriod.count())
        return {};
    m_lastFlood.start();
    SerialLine& line = m_link.line();
    BootCommands(line).putc(QByteArray(3, kEsc), kFloodRead);
    line.setReadTimeout(0ms);
    QByteArray pending = m_link.getc(kDrainChunk);
    line.setReadTimeout(kFloodRead);
    return pending;
}
