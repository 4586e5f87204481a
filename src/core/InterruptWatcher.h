#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// Turns SIGINT and SIGTERM (on Windows, the console's Ctrl-C and close events) into a Qt signal
// in the main thread, so that Ctrl-C ends a flash or a monitor cleanly instead of killing the
// process mid-transfer.
class InterruptWatcher : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;

signals:
    // The exit status the signal stands for: 130 for SIGINT (Ctrl-C), 143 for SIGTERM.
    void interrupted(int exitStatus);

#ifdef Q_OS_UNIX
private:
    void onReadable();

    std::unique_ptr<QSocketNotifier> m_notifier;
#endif
};
