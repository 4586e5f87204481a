#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <mutex>

// One board's record of its line, one event a line: "<seconds since start> <kind> <data>",
// kinds '>' (bytes to the chip, hex), '<' (bytes from it, hex), baud, rts, open, close, note
// and end (the board's end: a trace without it was cut off). Events are kept in memory and
// written in large pieces, so recording stays off the transfer's path. Any thread may record:
// RTS changes come from outside the line's thread. A write that fails stops the recording and
// is kept as the trace's error.
class TraceRecorder {
public:
    // Opens (truncates) the file; raises Failure naming it when it cannot.
    explicit TraceRecorder(const QString& path);
    ~TraceRecorder();

    QString path() const { return m_file.fileName(); }

    void sent(const QByteArray& bytes);
    void received(const QByteArray& bytes);
    void baud(qint32 baud);
    void rts(bool high);
    void opened();
    void closed();
    void note(const QString& text);

    // Writes out what is held.
    void flush();
    // Marks the board's end and writes out what is held. Returns an empty text when the whole
    // trace is in its file, else why not: a write failed or the file was removed meanwhile.
    QString finish();
    // Stops recording and removes the file.
    void discard();

private:
    void record(const char* kind, const QByteArray& data);
    void writeHeld();

    std::mutex m_mutex;
    QFile m_file;
    QElapsedTimer m_clock;
    QByteArray m_held;
    bool m_recording = true;
    QString m_error; // the first write that failed
};
