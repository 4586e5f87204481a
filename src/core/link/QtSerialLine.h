#pragma once

#include "link/PortLock.h"
#include "link/SerialLine.h"
#include "link/WaitWaker.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <array>
#include <memory>

// SerialLine over QSerialPort. A wait for input also ends for a wake() and the interrupt, so
// they are served at once while an idle port costs nothing. The port is locked while open
// (PortLock); one held by another process is refused with PortHeld.
class QtSerialLine final : public SerialLine {
public:
    explicit QtSerialLine(const QString& portName);
    ~QtSerialLine() override;

    QString portName() const override;
    void setBaudRate(qint32 baud) override;
    void setReadTimeout(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds readTimeout() const override { return m_readTimeout; }
    void open() override;
    bool isOpen() const override;
    void close() override;
    // Keeps the lock between the two opens, so no other program slips in.
    void changeSpeed(qint32 baud) override;
    QByteArray read(int maxSize) override;
    QByteArray readLine() override;
    void write(const QByteArray& data) override;
    void flush() override;
    void discardInput() override;
    void setRts(bool high) override;
    void requestLowLatency() override;
    void setInterruptFlag(const std::atomic<bool>* flag) override { m_interrupt = flag; }
    void wake() override;
    void pause(std::chrono::milliseconds duration) override;

    static SerialLineFactory factory();

private:
    void openLocked();
    void closePort();
    bool waitForInput(const QDeadlineTimer& deadline);
    bool waitOnce(const QDeadlineTimer& deadline);
    bool pollPortAndWaker(const QDeadlineTimer& deadline);
    bool readWhileFlowing();
    bool readDescriptor(short events);
    void collectBuffered();
    QByteArray takeReceived(qsizetype maxSize);
    void checkReadError();
    void drainOutput(const QDeadlineTimer& deadline);
    void sleepUntilRoused(const QDeadlineTimer& deadline);
    bool interrupted() const;
    void checkInterrupt() const;
    void requireOpen(const char* operation) const;
    [[noreturn]] void fail(const char* operation);

    std::unique_ptr<QSerialPort> m_port;
    std::unique_ptr<PortLock> m_lock; // taken before the port opens, dropped after it closes
    QString m_name;                   // as the user gave it: QSerialPort shortens /dev/... names
    std::chrono::milliseconds m_readTimeout{300};
    const std::atomic<bool>* m_interrupt = nullptr;
    std::atomic<bool> m_wakeRequested{false};
    int m_vanishedInputs = 0;              // in a row; see readDescriptor()
    QByteArray m_received;                 // read from the port, not yet taken
    bool m_flowing = false;                // the last read found input
    std::array<char, 16 * 1024> m_block{}; // a tty hands over at most a few KiB per read
    WaitWaker m_waker;
};
