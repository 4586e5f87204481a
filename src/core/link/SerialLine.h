#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "values/Failure.h"

// Raised when the line did not take written bytes in time.
class WriteTimeout : public Failure {
    using Failure::Failure;
};

// One serial port as the worker uses it. Every call except wake() belongs to the thread that
// owns the line; failures raise Failure with a text that names the port.
class SerialLine {
public:
    virtual ~SerialLine() = default;

    // As messages show it: control characters escaped.
    virtual QString portName() const = 0;

    // Settings kept by the object across close() and open().
    virtual void setBaudRate(qint32 baud) = 0;
    virtual void setReadTimeout(std::chrono::milliseconds timeout) = 0;
    virtual std::chrono::milliseconds readTimeout() const = 0;

    // Opens with the present settings and RTS low.
    virtual void open() = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // The speed switch of an open line. A local port is closed and opened again at the new
    // speed; a remote one keeps its connection and has its server change the speed.
    virtual void changeSpeed(qint32 baud) {
        close();
        setBaudRate(baud);
        open();
    }

    // Up to maxSize bytes; fewer or none when the read time-out passes first.
    virtual QByteArray read(int maxSize) = 0;
    // Bytes up to and including a line feed, or what arrived before the read time-out.
    virtual QByteArray readLine() = 0;
    // Writes all bytes and waits until they have left the process.
    virtual void write(const QByteArray& data) = 0;
    virtual void flush() = 0;
    virtual void discardInput() = 0;

    virtual void setRts(bool high) = 0;

    // Best effort: asks the driver for low latency; refused silently where unsupported.
    virtual void requestLowLatency() = 0;

    // While *flag is set, waits give up at once with a Failure: lets a shutdown end a transfer.
    virtual void setInterruptFlag(const std::atomic<bool>* flag) = 0;

    // Safe from any thread: the wait of the read under way, or else of the next one, returns at
    // once with what has arrived (possibly nothing), so the owner can look at a new command or
    // the interrupt flag.
    virtual void wake() = 0;
    // Sleeps for `duration`, input left unread; a wake ends it early once the interrupt flag is
    // set, so a stop cuts every pause short while other wakes keep for the next read.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

using SerialLineFactory = std::function<std::shared_ptr<SerialLine>(const QString& portName)>;
