#pragma once

#include "MyThread.h"

#include <QFile>
#include <QObject>
#include <memory>

// The chip's console on standard output (and optionally a log file), decoded as the window
// decodes it, until Ctrl-C or until the port fails (exit status 1).
class MonitorSession : public QObject {
    Q_OBJECT
public:
    MonitorSession(QString port, QString baud, QString logPath, QObject* parent = nullptr);
    ~MonitorSession() override;
    // False with a message when the log file cannot be opened.
    bool start();
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    void onConsoleText(const QString& text);
    void onState(Worker::State state, const QString& reason);
    void end(int exitCode);

    QString m_port;
    QString m_baud;
    QFile m_log;
    std::unique_ptr<MyThread_Serial> m_worker;
    bool m_open = false;
    bool m_done = false;
};
