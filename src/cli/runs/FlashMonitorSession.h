#pragma once

#include "production/BoardRun.h"
#include "runs/MonitorSession.h"
#include "views/SingleBoardView.h"

#include <QObject>

// `flash --monitor`: a flash whose worker, once the image is written, goes straight on as the
// monitor on the same port, so the restarted chip's first line is shown.
class FlashMonitorSession : public QObject {
    Q_OBJECT
public:
    FlashMonitorSession(const QString& port, FlashSettings flash, MonitorSession::Settings monitor,
                        QObject* parent = nullptr);
    // False with a message when the log file cannot be opened.
    bool start();
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    void onFlashFinished();

    BoardRun m_flash;
    SingleBoardView m_view;
    MonitorSession m_monitor; // borrows the flash's worker, so it goes first
    bool m_flashed = false;
    bool m_traceLost = false; // the monitor's success then ends with status 1
    int m_interruptStatus = 0;
};
