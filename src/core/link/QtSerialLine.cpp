#include "link/QtSerialLine.h"

#include "link/PortHolder.h"
#include "values/Failure.h"
#include "values/PrintableName.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#include <cerrno>
#include <climits>
#include <cstring>
#ifdef Q_OS_UNIX
#include <poll.h>
#include <unistd.h>
#endif

namespace {
// Where the port cannot be polled with the waker, waits run in slices this short, so that a
// wake is seen within a few milliseconds.
constexpr int kSliceMs = 4;
// Reads in a row that find the announced input gone before a read error counts.
constexpr int kVanishedInputLimit = 3;

// Without a write time-out of its own the port would wait for ever on a stuck line; this
// bound leaves any sane line speed plenty of room.
QDeadlineTimer writeDeadline(qsizetype bytes, qint32 baud) {
    const qint64 lineMs = baud > 0 ? bytes * 10 * 1000 / baud : 0;
    return QDeadlineTimer(5000 + 4 * lineMs);
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}
} // namespace

QtSerialLine::QtSerialLine(const QString& portName)
    : m_port(std::make_unique<QSerialPort>())
    , m_name(portName) {
    m_port->setPortName(portName);
}

QtSerialLine::~QtSerialLine() {
    close();
}

SerialLineFactory QtSerialLine::factory() {
    return [](const QString& name) {
        return std::make_shared<QtSerialLine>(name);
    };
}

QString QtSerialLine::portName() const {
    return printableName(m_name);
}

void QtSerialLine::setBaudRate(qint32 baud) {
    if (!m_port->setBaudRate(baud))
        fail("set the speed of");
}

void QtSerialLine::setReadTimeout(std::chrono::milliseconds timeout) {
    m_readTimeout = timeout;
}

void QtSerialLine::open() {
    const auto node = DeviceNode::of(m_name);
    if (node && !m_lock)
        m_lock = PortLock::take(*node, portName());
    openLocked();
}

void QtSerialLine::openLocked() {
    if (!m_port->open(QIODevice::ReadWrite)) {
        // Refused for its lock file: a holder that does not flock() (minicom, an older Qt
        // program). An open refused for the user's rights names nobody.
        const auto node = DeviceNode::of(m_name);
        const QString holder = node && m_port->error() == QSerialPort::PermissionError
                                   ? PortHolder::of(*node)
                                   : QString();
        if (!holder.isEmpty()) {
            m_port->clearError();
            m_lock.reset();
            throw PortHeld(PortHolder::heldText(portName(), holder), *node);
        }
        m_lock.reset();
        fail("open");
    }
    if (m_lock)
        m_lock->makeExclusive();
    // Boards wire RTS to reset: hold it low. A pty has no RTS, which is fine.
    m_port->setRequestToSend(false);
    m_port->clearError();
}

bool QtSerialLine::isOpen() const {
    return m_port->isOpen();
}

void QtSerialLine::close() {
    closePort();
    m_lock.reset();
}

void QtSerialLine::changeSpeed(qint32 baud) {
    closePort();
    setBaudRate(baud);
    open();
}

void QtSerialLine::closePort() {
    m_received.clear();
    m_flowing = false;
    if (m_port->isOpen())
        m_port->close();
}

QByteArray QtSerialLine::read(int maxSize) {
    requireOpen("read from");
    collectBuffered();
    if (m_received.isEmpty() && !readWhileFlowing() && !waitForInput(QDeadlineTimer(m_readTimeout)))
        return {};
    return takeReceived(maxSize);
}

QByteArray QtSerialLine::readLine() {
    requireOpen("read from");
    collectBuffered();
    const QDeadlineTimer deadline(m_readTimeout);
    qsizetype scanned = 0;
    while (true) {
        const qsizetype newline = m_received.indexOf('\n', scanned);
        if (newline >= 0)
            return takeReceived(newline + 1);
        scanned = m_received.size();
        if (!waitForInput(deadline))
            return takeReceived(m_received.size());
    }
}

// The port object reads by itself only where an event loop runs for it; what it took so far
// comes before anything read later.
void QtSerialLine::collectBuffered() {
    if (m_port->bytesAvailable() > 0)
        m_received += m_port->readAll();
}

QByteArray QtSerialLine::takeReceived(qsizetype maxSize) {
    if (m_received.size() <= maxSize)
        return std::exchange(m_received, QByteArray());
    QByteArray head = m_received.left(maxSize);
    m_received.remove(0, maxSize);
    return head;
}

void QtSerialLine::write(const QByteArray& data) {
    requireOpen("write to");
    if (m_port->write(data) != data.size())
        fail("write to");
    drainOutput(writeDeadline(data.size(), m_port->baudRate()));
}

void QtSerialLine::flush() {
    requireOpen("flush");
    drainOutput(writeDeadline(m_port->bytesToWrite(), m_port->baudRate()));
}

void QtSerialLine::discardInput() {
    requireOpen("clear");
    m_received.clear();
    if (!m_port->clear(QSerialPort::Input))
        fail("clear");
}

void QtSerialLine::setRts(bool high) {
    if (!m_port->isOpen())
        throw Failure(QStringLiteral("Cannot set RTS: serial port %1 is not open").arg(portName()));
    if (m_port->setRequestToSend(high))
        return;
    const QString error = QStringLiteral("Cannot set RTS on serial port %1: %2")
                              .arg(portName(), m_port->errorString());
    m_port->clearError();
    throw Failure(error);
}

void QtSerialLine::requestLowLatency() {
#ifdef Q_OS_LINUX
    serial_struct settings{};
    const int fd = int(m_port->handle());
    if (fd >= 0 && ioctl(fd, TIOCGSERIAL, &settings) == 0) {
        settings.flags |= ASYNC_LOW_LATENCY;
        ioctl(fd, TIOCSSERIAL, &settings);
    }
#endif
}

void QtSerialLine::wake() {
    m_wakeRequested = true;
    m_waker.rouse();
}

void QtSerialLine::pause(std::chrono::milliseconds duration) {
    const QDeadlineTimer deadline(duration);
    while (!interrupted() && !deadline.hasExpired())
        sleepUntilRoused(deadline);
}

// The port is not watched: what arrives meanwhile waits in its buffer.
void QtSerialLine::sleepUntilRoused(const QDeadlineTimer& deadline) {
#ifdef Q_OS_UNIX
    if (m_waker.descriptor() >= 0) {
        pollfd waker{m_waker.descriptor(), POLLIN, 0};
        if (::poll(&waker, 1, remainingMs(deadline)) > 0)
            m_waker.settle();
        return;
    }
#endif
    QThread::msleep(std::min(kSliceMs, remainingMs(deadline)));
}

bool QtSerialLine::waitForInput(const QDeadlineTimer& deadline) {
    while (true) {
        checkInterrupt();
        if (m_wakeRequested.exchange(false))
            return false;
        if (waitOnce(deadline))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

// One sleep until input, the deadline or a wake; true when input arrived.
bool QtSerialLine::waitOnce(const QDeadlineTimer& deadline) {
#ifdef Q_OS_UNIX
    if (m_waker.descriptor() >= 0 && m_port->handle() >= 0)
        return pollPortAndWaker(deadline);
#endif
    if (m_port->waitForReadyRead(int(std::min<qint64>(kSliceMs, deadline.remainingTime())))) {
        m_received += m_port->readAll();
        return true;
    }
    checkReadError();
    return false;
}

bool QtSerialLine::pollPortAndWaker(const QDeadlineTimer& deadline) {
#ifdef Q_OS_UNIX
    pollfd fds[2] = {{int(m_port->handle()), POLLIN, 0}, {m_waker.descriptor(), POLLIN, 0}};
    if (::poll(fds, 2, remainingMs(deadline)) <= 0)
        return false;
    if (fds[1].revents != 0)
        m_waker.settle();
    if (fds[0].revents == 0)
        return false;
    return readDescriptor(fds[0].revents);
#else
    Q_UNUSED(deadline);
#endif
    return false;
}

// While input keeps coming, the next read is tried before any wait: a flood then costs one
// system call per read instead of two.
bool QtSerialLine::readWhileFlowing() {
#ifdef Q_OS_UNIX
    if (!m_flowing || m_port->handle() < 0)
        return false;
    checkInterrupt();
    const ssize_t got = ::read(int(m_port->handle()), m_block.data(), m_block.size());
    m_flowing = got > 0;
    if (m_flowing)
        m_received.append(m_block.data(), got);
    return m_flowing; // an error shows again to the wait that follows
#else
    return false;
#endif
}

#ifdef Q_OS_UNIX
// Straight from the descriptor into the line's own buffer: one system call per read, where the
// port object would poll once more and keep a buffer of its own.
bool QtSerialLine::readDescriptor(short events) {
    const ssize_t got = ::read(int(m_port->handle()), m_block.data(), m_block.size());
    if (got > 0) {
        m_vanishedInputs = 0;
        m_flowing = true;
        m_received.append(m_block.data(), got);
        return true;
    }
    // Readable yet nothing to read: the device is gone.
    if (got == 0 || (events & (POLLHUP | POLLERR | POLLNVAL)) || errno == EIO)
        throw Failure(
            QStringLiteral("Cannot read from serial port %1: the device is gone").arg(portName()));
    // Input announced, then gone before the read (another holder of the line flushed it): the
    // read fails with "try again". Wait on; a device that keeps failing so is broken.
    const bool again = errno == EAGAIN || errno == EINTR;
    if (again && ++m_vanishedInputs <= kVanishedInputLimit)
        return false;
    throw Failure(QStringLiteral("Cannot read from serial port %1: %2")
                      .arg(portName(), QString::fromLocal8Bit(std::strerror(errno))));
}
#endif

void QtSerialLine::checkReadError() {
    if (m_port->error() != QSerialPort::TimeoutError && m_port->error() != QSerialPort::NoError)
        fail("read from");
    m_port->clearError();
}

void QtSerialLine::drainOutput(const QDeadlineTimer& deadline) {
    // Not interrupted: a write is bounded by its deadline, and the last words of a stopped
    // transfer (its cancel bytes) must still go out.
    while (m_port->bytesToWrite() > 0) {
        if (m_port->waitForBytesWritten(kSliceMs))
            continue;
        if (m_port->error() != QSerialPort::TimeoutError && m_port->error() != QSerialPort::NoError)
            fail("write to");
        m_port->clearError();
        if (deadline.hasExpired()) {
            m_port->clear(QSerialPort::Output);
            throw WriteTimeout(QStringLiteral("Write timeout on serial port %1").arg(portName()));
        }
    }
}

bool QtSerialLine::interrupted() const {
    return m_interrupt && m_interrupt->load();
}

void QtSerialLine::checkInterrupt() const {
    if (interrupted())
        throw Failure(
            QStringLiteral("Interrupted: serial port %1 is being closed").arg(portName()));
}

void QtSerialLine::requireOpen(const char* operation) const {
    if (!m_port->isOpen())
        throw Failure(QStringLiteral("Cannot %1 serial port %2: the port is not open")
                          .arg(QLatin1String(operation), portName()));
}

void QtSerialLine::fail(const char* operation) {
    const QString text = QStringLiteral("Cannot %1 serial port %2: %3")
                             .arg(QLatin1String(operation), portName(), m_port->errorString());
    m_port->clearError();
    throw Failure(text);
}
