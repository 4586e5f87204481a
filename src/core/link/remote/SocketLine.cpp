#include "link/remote/SocketLine.h"

#include "values/PrintableName.h"

#include <QThread>
#include <climits>
#include <poll.h>

using namespace std::chrono_literals;

namespace {
// A refused or unreachable server is reported within this, whatever the system's own wait.
constexpr auto kConnectTimeout = 3s;
// As on a local port: a write that cannot leave within this is lost.
constexpr auto kWriteTimeout = 5s;
constexpr auto kReconnectPause = 50ms;
// A peer that never stops sending cannot hold a clearing of the input longer than this.
constexpr auto kDropLimit = 100ms;
// What ser2net writes to a client it will not serve before it closes the connection.
constexpr char kServerInUse[] = "Port already in use";
} // namespace

SocketLine::SocketLine(PortName where)
    : m_where(where)
    , m_connection(std::move(where)) {}

QString SocketLine::portName() const {
    return printableName(m_where.shown());
}

// A server still closing the connection just ended (the speed switch of a local port, the
// console after a run) drops the next one: it is tried again until the connect time-out.
void SocketLine::open() {
    const QDeadlineTimer deadline(kConnectTimeout);
    while (true) {
        m_pending.clear();
        m_firstData = true;
        try {
            m_connection.connect(std::chrono::milliseconds(deadline.remainingTime()), m_interrupt);
        } catch (const Failure& failure) {
            fail("open", failure.text(), FailureCause::PortUnreachable);
        }
        try {
            greet();
            return;
        } catch (const Failure&) {
            const bool dropped = m_connection.closedByPeer();
            m_connection.disconnect();
            if (!dropped)
                throw;
        }
        QThread::msleep(kReconnectPause.count());
        // Dropped at once every time until the time-out: the server serves someone else. Looked
        // at after the pause, so the time-out never reaches the next connect as none at all.
        if (deadline.hasExpired())
            failInUse();
    }
}

void SocketLine::queueData(const QByteArray& data) {
    if (std::exchange(m_firstData, false) && data.startsWith(kServerInUse)) {
        m_connection.disconnect();
        failInUse();
    }
    m_pending += data;
}

void SocketLine::failInUse() const {
    throw Failure(QStringLiteral("%1 is in use by another client").arg(portName()),
                  FailureCause::PortBusy);
}

void SocketLine::close() {
    m_connection.disconnect();
    m_pending.clear();
}

QByteArray SocketLine::read(int maxSize) {
    requireOpen("read from");
    if (!waitUntil([this] { return !m_pending.isEmpty(); }, QDeadlineTimer(m_readTimeout)))
        return {};
    const QByteArray bytes = m_pending.left(maxSize);
    m_pending.remove(0, bytes.size());
    return bytes;
}

QByteArray SocketLine::readLine() {
    requireOpen("read from");
    waitUntil([this] { return m_pending.contains('\n'); }, QDeadlineTimer(m_readTimeout));
    const qsizetype end = m_pending.indexOf('\n');
    const QByteArray line = end < 0 ? m_pending : m_pending.left(end + 1);
    m_pending.remove(0, line.size());
    return line;
}

void SocketLine::write(const QByteArray& data) {
    requireOpen("write to");
    sendFramed(framed(data), "write to");
}

void SocketLine::discardInput() {
    requireOpen("clear");
    dropArrived();
}

void SocketLine::wake() {
    m_wakeRequested = true;
    m_waker.rouse();
}

// What arrives meanwhile waits in the connection; a wake ends the pause only once the interrupt
// flag is set, the others keep for the next read.
void SocketLine::pause(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    while (!(m_interrupt && m_interrupt->load()) && !deadline.hasExpired()) {
        pollfd waker{m_waker.descriptor(), POLLIN, 0};
        const int timeout = int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
        if (::poll(&waker, 1, timeout) > 0)
            m_waker.settle();
    }
}

void SocketLine::sendFramed(const QByteArray& wire, const char* operation) {
    try {
        m_connection.send(wire, QDeadlineTimer(kWriteTimeout));
    } catch (const WriteTimeout&) {
        throw;
    } catch (const Failure& failure) {
        fail(operation, failure.text());
    }
}

bool SocketLine::receiveOnce(const QDeadlineTimer& deadline, const char* operation) {
    QByteArray wire;
    try {
        wire = m_connection.receive(deadline, m_waker);
    } catch (const Failure& failure) {
        fail(operation, failure.text());
    }
    if (wire.isEmpty())
        return false;
    try {
        take(wire);
    } catch (const Failure& failure) {
        // The peer broke the framing: nothing more it sends can be read.
        m_connection.disconnect();
        fail(operation, failure.text(), failure.cause());
    }
    return true;
}

void SocketLine::dropArrived() {
    const QDeadlineTimer limit(kDropLimit);
    while (receiveOnce(QDeadlineTimer(0), "clear") && !limit.hasExpired()) {
    }
    m_pending.clear();
}

// Until `enough` holds, the deadline passes, a wake() comes or the interrupt is raised. The
// deadline is looked at after every receive: a peer that keeps sending what carries no data
// (telnet no-operations) does not stretch it.
bool SocketLine::waitUntil(const std::function<bool()>& enough, const QDeadlineTimer& deadline,
                           const char* operation) {
    while (!enough()) {
        checkInterrupt();
        if (m_wakeRequested.exchange(false))
            return false;
        receiveOnce(deadline, operation);
        if (!enough() && deadline.hasExpired())
            return false;
    }
    return true;
}

void SocketLine::checkInterrupt() const {
    if (m_interrupt && m_interrupt->load())
        throw Failure(
            QStringLiteral("Interrupted: serial port %1 is being closed").arg(portName()));
}

void SocketLine::requireOpen(const char* operation) const {
    if (!isOpen())
        fail(operation, QStringLiteral("the port is not open"));
}

void SocketLine::fail(const char* operation, const QString& reason,
                      std::optional<FailureCause> cause) const {
    throw Failure(QStringLiteral("Cannot %1 serial port %2: %3")
                      .arg(QLatin1String(operation), portName(), reason),
                  cause);
}
