#include "link/BootloaderEntry.h"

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

void BootloaderEntry::pulseRts(SerialLine& line,
                               const std::function<void(std::chrono::milliseconds)>& hold) {
    line.setRts(true);
    hold(kHalfPulse);
    line.setRts(false);
    hold(kHalfPulse);
}

std::optional<MacReply> BootloaderEntry::enter(BootloaderLink& link, Way way) {
    if (way == Way::SoftReset)
        return SoftReset(link).enterBootloader();
    link.waitForBootloader();
    return std::nullopt;
}

SoftReset::SoftReset(BootloaderLink& link)
    : m_link(link) {}

MacReply SoftReset::enterBootloader() {
    for (const char byte : kSoftReset)
        sendQuietly(QByteArray(1, byte));
    discardInputQuietly();
    m_link.line().setReadTimeout(kFloodRead);
    m_lastFlood.invalidate();
    pulseWhileFlooding();
    m_link.sink().say(QStringLiteral("Waiting for restarting device ..."), QStringLiteral("\r\n"));
    const ReadyWait wait{m_link.limits().resetTimeout, ReadyWait::Ticks::Periodic,
                         ReadyWait::Echo::Counting, [this] {
                             return pourEscapes();
                         }};
    if (!m_link.waitForReady(wait))
        throw Failure(QStringLiteral("Wait for reset timeout.\r\n"), FailureCause::SyncTimeout);
    m_link.pauseFor(100ms);
    const MacReply mac = m_link.readMac();
    m_link.sink().reportMessage(QStringLiteral("\n") + mac.received);
    return mac;
}

// A firmware that is busy or gone may refuse the bytes; the wait decides.
void SoftReset::sendQuietly(const QByteArray& data) {
    try {
        m_link.send(data);
    } catch (const Failure& failure) {
        diagnostic(failure.text());
    }
}

void SoftReset::discardInputQuietly() {
    try {
        m_link.line().discardInput();
    } catch (const Failure&) {
    }
}

// A line without RTS (a pty, some adapters) skips the pulse: the soft reset may do. The chip
// is held in reset meanwhile: what it sends is noise.
void SoftReset::pulseWhileFlooding() {
    try {
        BootloaderEntry::pulseRts(m_link.line(), [this](auto half) { floodFor(half); });
    } catch (const Failure& failure) {
        diagnostic(QStringLiteral("No RTS pulse, the soft reset goes on alone: ") + failure.text());
    }
}

void SoftReset::floodFor(std::chrono::milliseconds duration) {
    const QDeadlineTimer end(duration);
    while (!end.hasExpired()) {
        pourEscapes();
        m_link.read(1);
    }
}

// Three ESC bytes, then the input is taken off the line; the bytes are handed back so that a
// 'C' of the ready signal that came meanwhile still counts.
QByteArray SoftReset::pourEscapes() {
    if (m_lastFlood.isValid() && m_lastFlood.elapsed() < kFloodPeriod.count())
        return {};
    m_lastFlood.start();
    SerialLine& line = m_link.line();
    m_link.send(QByteArray(3, kEsc), kFloodRead);
    line.setReadTimeout(0ms);
    QByteArray pending = m_link.read(kDrainChunk);
    line.setReadTimeout(kFloodRead);
    return pending;
}
