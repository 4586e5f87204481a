#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QThread;

// Writes a saved log in a thread of its own, so that a slow or failing disk never stalls the
// window, and reports a failure back in the thread that asked. One write at a time, in order.
class LogFileWriter : public QObject {
    Q_OBJECT
public:
    explicit LogFileWriter(QObject* parent);
    ~LogFileWriter() override; // waits for a write still running

    void save(const QString& path, const QString& text);

signals:
    // The reason is empty when the whole text reached the file.
    void finished(const QString& path, const QString& reason);

private:
    std::unique_ptr<QThread> m_thread;
};
