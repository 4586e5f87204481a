/*
 * Implements SerialLine by holding another SerialLine and handing calls on to it. The calls
 * forwarded inline here, such as flush() and discardInput(), go straight to the wrapped line and
 * never touch the recorder. Name, time-out and open state are asked of the wrapped line each time,
 * so no copy here can fall out of step with it.
 */
#pragma once

#include "link/SerialLine.h"
#include "link/TraceRecorder.h"

// A serial line that records what passes through it into a trace, and is otherwise the line
// it wraps.
class TracingLine final : public SerialLine {
public:
    TracingLine(std::shared_ptr<SerialLine> line, std::shared_ptr<TraceRecorder> recorder);

    // Wraps every line `factory` makes.
    static SerialLineFactory factory(SerialLineFactory factory,
                                     std::shared_ptr<TraceRecorder> recorder);

    QString portName() const override { return m_line->portName(); }
    void setBaudRate(qint32 baud) override;
    void setReadTimeout(std::chrono::milliseconds timeout) override {
        m_line->setReadTimeout(timeout);
    }
    std::chrono::milliseconds readTimeout() const override { return m_line->readTimeout(); }
    void changeSpeed(qint32 baud) override;
    void open() override;
    bool isOpen() const override { return m_line->isOpen(); }
    void close() override;
    QByteArray read(int maxSize) override;
    QByteArray readLine() override;
    void write(const QByteArray& data) override;
    void flush() override { m_line->flush(); }
    void discardInput() override { m_line->discardInput(); }
    void setRts(bool high) override;
    void requestLowLatency() override { m_line->requestLowLatency(); }
    // The wrapped line gets the pointer itself. A SocketLine keeps it and loads it during later
    // waits, so the flag must outlive its use there.
    void setInterruptFlag(const std::atomic<bool>* flag) override {
        m_line->setInterruptFlag(flag);
    }
    void wake() override { m_line->wake(); }
    void pause(std::chrono::milliseconds duration) override { m_line->pause(duration); }

private:
    QByteArray receivedFrom(QByteArray bytes);

    std::shared_ptr<SerialLine> m_line;
    std::shared_ptr<TraceRecorder> m_recorder;
};
