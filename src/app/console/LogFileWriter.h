#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QThread;
class LogFileSink;

// Writes a saved log in a thread of its own, so that a slow or failing disk never stalls the
// window, and reports a failure back in the thread that asked. One write at a time, in order.
// A saved log stays open: the console text that follows is appended to it, every byte of it,
// also what the view leaves out in a gap, until the next save or a failed write.
class LogFileWriter : public QObject {
    Q_OBJECT
public:
    explicit LogFileWriter(QObject* parent);
    ~LogFileWriter() override; // waits for the writes still queued

    void save(const QString& path, const QString& text);
    // Console text for the log file being saved; nothing when none is.
    void append(const QByteArray& utf8);
    // A log file is being saved: it takes every byte of the console.
    bool isKeeping() const { return m_keeping; }

signals:
    // The reason is empty when the whole text reached the file. A failed append ends the
    // keeping and is reported so too.
    void finished(const QString& path, const QString& reason);

private:
    void report(int save, const QString& path, const QString& reason);

    std::unique_ptr<QThread> m_thread;
    QObject* m_context; // lives in m_thread; what it runs, runs there in order
    std::shared_ptr<LogFileSink> m_sink;
    bool m_keeping = false;
    int m_saves = 0; // the number of the latest save
};
