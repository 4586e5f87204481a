#include "link/TracingLine.h"

TracingLine::TracingLine(std::shared_ptr<SerialLine> line, std::shared_ptr<TraceRecorder> recorder)
    : m_line(std::move(line))
    , m_recorder(std::move(recorder)) {}

SerialLineFactory TracingLine::factory(SerialLineFactory factory,
                                       std::shared_ptr<TraceRecorder> recorder) {
    return [factory = std::move(factory), recorder = std::move(recorder)](const QString& port) {
        return std::make_shared<TracingLine>(factory(port), recorder);
    };
}

void TracingLine::setBaudRate(qint32 baud) {
    m_line->setBaudRate(baud);
    m_recorder->baud(baud);
}

// The wrapped line decides how; the trace shows the new speed either way.
void TracingLine::changeSpeed(qint32 baud) {
    m_line->changeSpeed(baud);
    m_recorder->baud(baud);
}

void TracingLine::open() {
    m_line->open();
    m_recorder->opened();
}

// Closing a line never opened (or closed twice) is no event.
void TracingLine::close() {
    const bool wasOpen = m_line->isOpen();
    m_line->close();
    if (wasOpen)
        m_recorder->closed();
}

QByteArray TracingLine::read(int maxSize) {
    return receivedFrom(m_line->read(maxSize));
}

QByteArray TracingLine::readLine() {
    return receivedFrom(m_line->readLine());
}

// Bytes that failed to leave in time are recorded all the same: they were meant for the chip.
void TracingLine::write(const QByteArray& data) {
    m_recorder->sent(data);
    m_line->write(data);
}

void TracingLine::setRts(bool high) {
    m_line->setRts(high);
    m_recorder->rts(high);
}

QByteArray TracingLine::receivedFrom(QByteArray bytes) {
    if (!bytes.isEmpty())
        m_recorder->received(bytes);
    return bytes;
}
