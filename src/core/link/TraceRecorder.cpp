/*
 * Turns the events of a line into text held in memory and hands it to the file in large chunks.
 * The event methods all go through record(), which stamps the time, appends under the mutex and
 * calls writeHeld() once enough has gathered. A failed write or discard() switches m_recording off
 * for good, and later events are dropped.
 */
#include "link/TraceRecorder.h"

#include "values/Failure.h"

#include <sys/stat.h>

namespace {
constexpr qsizetype kWriteAt = 256 * 1024;
} // namespace

TraceRecorder::TraceRecorder(const QString& path)
    : m_file(path) {
    // Unbuffered: the pieces are large already, and a full disk shows at the write that hit it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Failure(
            QStringLiteral("Cannot open the trace file %1: %2").arg(path, m_file.errorString()));
    m_held.reserve(kWriteAt + 4096);
    m_clock.start();
}

// Adds no end event, so a trace that never reached finish() still reads as cut off.
TraceRecorder::~TraceRecorder() {
    flush();
}

void TraceRecorder::sent(const QByteArray& bytes) {
    record(">", bytes.toHex());
}

void TraceRecorder::received(const QByteArray& bytes) {
    record("<", bytes.toHex());
}

void TraceRecorder::baud(qint32 baud) {
    record("baud", QByteArray::number(baud));
}

void TraceRecorder::rts(bool high) {
    record("rts", high ? "high" : "low");
}

void TraceRecorder::opened() {
    record("open", {});
}

void TraceRecorder::closed() {
    record("close", {});
}

// A step is one line of the trace: its own line ends become spaces.
void TraceRecorder::note(const QString& text) {
    QByteArray step = text.simplified().toUtf8();
    if (!step.isEmpty())
        record("note", step);
}

void TraceRecorder::record(const char* kind, const QByteArray& data) {
    const double seconds = double(m_clock.nsecsElapsed()) / 1e9;
    std::lock_guard lock(m_mutex);
    if (!m_recording)
        return;
    // Bytes 01 ff sent 1.5 s after the start give "1.500000 > 01ff".
    m_held += QByteArray::number(seconds, 'f', 6);
    m_held += ' ';
    m_held += kind;
    if (!data.isEmpty()) {
        m_held += ' ';
        m_held += data;
    }
    m_held += '\n';
    if (m_held.size() >= kWriteAt)
        writeHeld();
}

void TraceRecorder::flush() {
    std::lock_guard lock(m_mutex);
    writeHeld();
}

QString TraceRecorder::finish() {
    // record() locks the mutex itself and std::mutex is not recursive, so this must come before
    // the lock below.
    record("end", {});
    std::lock_guard lock(m_mutex);
    writeHeld();
    struct stat status {};
    // A removed file still takes writes through its open descriptor; only a link count of zero
    // reveals the loss.
    if (m_error.isEmpty() && m_recording && ::fstat(m_file.handle(), &status) == 0 &&
        status.st_nlink == 0)
        m_error = QStringLiteral("The trace file %1 was removed while it was written")
                      .arg(m_file.fileName());
    return m_error;
}

void TraceRecorder::discard() {
    std::lock_guard lock(m_mutex);
    m_recording = false;
    m_held.clear();
    m_file.remove();
}

// The caller holds m_mutex.
void TraceRecorder::writeHeld() {
    if (m_recording && !m_held.isEmpty() && m_file.write(m_held) != m_held.size()) {
        m_error = QStringLiteral("Cannot write the trace file %1: %2; the trace is cut short")
                      .arg(m_file.fileName(), m_file.errorString());
        m_recording = false;
    }
    // Emptied after a failure too, as nothing will write it any more.
    m_held.clear();
}
