#include "link/remote/TcpConnection.h"

#include "link/SerialLine.h"
#include "link/remote/HostLookup.h"
#include "values/Failure.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kReceiveChunk = 64 * 1024;
// How long a closing connection waits for the server to take its last bytes and close too.
constexpr int kCloseLingerMs = 300;

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

TcpConnection::TcpConnection(PortName where)
    : m_where(std::move(where)) {}

TcpConnection::~TcpConnection() {
    disconnect();
}

// The lookup and the connects share one time-out: a resolver that hangs must not stretch it.
void TcpConnection::connect(std::chrono::milliseconds timeout, const std::atomic<bool>* interrupt) {
    disconnect();
    m_closedByPeer = false;
    const QDeadlineTimer deadline(timeout);
    const HostLookup lookup(m_where, timeout, interrupt);
    QString error;
    for (const addrinfo* address = lookup.addresses(); address && m_fd < 0;
         address = address->ai_next)
        m_fd = connectTo(*address, deadline, error);
    if (m_fd < 0)
        fail(QStringLiteral("cannot connect to %1: %2").arg(m_where.endpoint(), error));
}

// A descriptor connected within the deadline, or -1 with `error` saying why not.
int TcpConnection::connectTo(const addrinfo& address, const QDeadlineTimer& deadline,
                             QString& error) const {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) {
        error = systemError(errno);
        return -1;
    }
    int result = ::connect(fd, address.ai_addr, address.ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, remainingMs(deadline)) == 1) {
            socklen_t size = sizeof result;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size);
            errno = result;
        } else {
            result = -1;
            errno = ETIMEDOUT;
        }
    }
    if (result != 0) {
        error = systemError(errno);
        ::close(fd);
        return -1;
    }
    // Every XMODEM block waits for its answer: no batching of small writes.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void TcpConnection::disconnect() {
    if (m_fd < 0)
        return;
    // Closed with unread input, the socket resets the connection, and a reset throws away what
    // is still on its way - the cancel of an interrupted transfer among it. So: say we are done
    // sending, and read out what the server still sends until it closes too, for a short while.
    ::shutdown(m_fd, SHUT_WR);
    drainUntilClosed();
    ::close(m_fd);
    m_fd = -1;
}

void TcpConnection::drainUntilClosed() const {
    const QDeadlineTimer deadline(kCloseLingerMs);
    char discarded[4096];
    while (!deadline.hasExpired()) {
        pollfd wait{m_fd, POLLIN, 0};
        if (::poll(&wait, 1, remainingMs(deadline)) <= 0)
            return;
        const ssize_t size = ::recv(m_fd, discarded, sizeof discarded, 0);
        if (size == 0 || (size < 0 && errno != EAGAIN && errno != EINTR))
            return;
    }
}

QByteArray TcpConnection::receive(const QDeadlineTimer& deadline, WaitWaker& waker) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {waker.descriptor(), POLLIN, 0}};
    const int ready = ::poll(fds, waker.descriptor() >= 0 ? 2 : 1, remainingMs(deadline));
    if (ready < 0 && errno != EINTR)
        fail(QStringLiteral("cannot wait for %1: %2").arg(m_where.endpoint(), systemError(errno)));
    if (ready <= 0)
        return {};
    if (fds[1].revents != 0)
        waker.settle();
    if (fds[0].revents == 0)
        return {};
    QByteArray bytes(kReceiveChunk, Qt::Uninitialized);
    const ssize_t size = ::recv(m_fd, bytes.data(), bytes.size(), 0);
    if (size == 0)
        fail(QStringLiteral("%1 closed the connection").arg(m_where.endpoint()));
    if (size < 0 && errno != EAGAIN && errno != EINTR)
        lost(errno);
    bytes.resize(std::max<ssize_t>(size, 0));
    return bytes;
}

void TcpConnection::send(const QByteArray& bytes, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (m_fd < 0)
            fail(QStringLiteral("not connected"));
        const ssize_t size =
            ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (size > 0) {
            sent += size;
            continue;
        }
        if (errno != EAGAIN && errno != EINTR)
            lost(errno);
        pollfd wait{m_fd, POLLOUT, 0};
        if (::poll(&wait, 1, remainingMs(deadline)) == 0)
            throw WriteTimeout(QStringLiteral("Write timeout on serial port %1: %2 takes no data")
                                   .arg(m_where.shown(), m_where.endpoint()));
    }
}

void TcpConnection::lost(int error) {
    m_closedByPeer = error == ECONNRESET || error == EPIPE;
    fail(QStringLiteral("connection to %1 lost: %2").arg(m_where.endpoint(), systemError(error)));
}

void TcpConnection::fail(const QString& what) const {
    throw Failure(what);
}
