#pragma once

#include "link/SerialLine.h"
#include "link/WaitWaker.h"
#include "link/remote/TcpConnection.h"
#include "values/PortName.h"

#include <QDeadlineTimer>
#include <functional>

// What the two remote lines share: the connection, the waits on it (which a wake() or the
// interrupt cut short, as on a local port) and the data that arrived but was not read yet.
// A kind says how bytes are framed on the wire and what the server is told.
class SocketLine : public SerialLine {
public:
    explicit SocketLine(PortName where);

    QString portName() const override;
    void setReadTimeout(std::chrono::milliseconds timeout) override { m_readTimeout = timeout; }
    std::chrono::milliseconds readTimeout() const override { return m_readTimeout; }
    void open() override;
    bool isOpen() const override { return m_connection.isConnected(); }
    void close() override;
    QByteArray read(int maxSize) override;
    QByteArray readLine() override;
    void write(const QByteArray& data) override;
    // Every write has left the process when it returns.
    void flush() override {}
    void discardInput() override;
    // A network line has no driver to ask.
    void requestLowLatency() override {}
    void setInterruptFlag(const std::atomic<bool>* flag) override { m_interrupt = flag; }
    void wake() override;
    void pause(std::chrono::milliseconds duration) override;

protected:
    // After the connection is made: what the server must be told before data flows.
    virtual void greet() = 0;
    // Data as the wire carries it.
    virtual QByteArray framed(const QByteArray& data) const = 0;
    // Takes what the wire brought: the data goes to queueData().
    virtual void take(const QByteArray& wire) = 0;

    // Data for the reader. ser2net answers a client beyond its limit with a line of text and
    // closes: as the first data of a connection, that line raises the refusal.
    void queueData(const QByteArray& data);
    const PortName& where() const { return m_where; }
    // Sends bytes already framed.
    void sendFramed(const QByteArray& wire, const char* operation);
    // One wait on the connection; what arrived goes through take(). False when nothing came.
    bool receiveOnce(const QDeadlineTimer& deadline, const char* operation);
    // Waits on the connection until `enough` holds (true), or the deadline passes, a wake()
    // comes or the interrupt is raised (false).
    bool waitUntil(const std::function<bool()>& enough, const QDeadlineTimer& deadline,
                   const char* operation = "read from");
    // Takes in what has already arrived, for a short while at most, and drops the data of it.
    void dropArrived();
    void requireOpen(const char* operation) const;
    [[noreturn]] void fail(const char* operation, const QString& reason,
                           std::optional<FailureCause> cause = std::nullopt) const;

private:
    void checkInterrupt() const;
    [[noreturn]] void failInUse() const;

    PortName m_where;
    TcpConnection m_connection;
    WaitWaker m_waker;
    QByteArray m_pending;
    bool m_firstData = true; // nothing came yet on this connection
    std::chrono::milliseconds m_readTimeout{300};
    const std::atomic<bool>* m_interrupt = nullptr;
    std::atomic<bool> m_wakeRequested{false};
};
