#pragma once

#include "link/WaitWaker.h"
#include "values/PortName.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <atomic>
#include <chrono>

// One TCP connection to the server that exports a serial port, used by the line's owning
// thread.
// Failures raise Failure with a text that names the host and port; the line says which port
// it was.
class TcpConnection {
public:
    explicit TcpConnection(PortName where);
    ~TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    // Tries each address of the host in turn until `timeout` has passed; a raised `interrupt`
    // ends the name lookup early.
    void connect(std::chrono::milliseconds timeout, const std::atomic<bool>* interrupt);
    void disconnect();
    bool isConnected() const { return m_fd >= 0; }
    // The last failure was the server closing or resetting the connection.
    bool closedByPeer() const { return m_closedByPeer; }

    // Waits until bytes arrive, the deadline passes or `waker` is roused; what arrived, or
    // nothing. A closed connection raises Failure.
    QByteArray receive(const QDeadlineTimer& deadline, WaitWaker& waker);
    // Every byte, or WriteTimeout when the server takes none of them until the deadline.
    void send(const QByteArray& bytes, const QDeadlineTimer& deadline);

private:
    int connectTo(const struct addrinfo& address, const QDeadlineTimer& deadline,
                  QString& error) const;
    void drainUntilClosed() const;
    [[noreturn]] void fail(const QString& what) const;
    [[noreturn]] void lost(int error);

    PortName m_where;
    int m_fd = -1;
    bool m_closedByPeer = false;
};
