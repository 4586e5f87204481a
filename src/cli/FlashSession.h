#pragma once

#include "MyThread.h"
#include "ProgressDisplay.h"

#include <QObject>
#include <chrono>
#include <memory>

// One firmware download (or another job on the chip) from the command line, through the very
// same worker as the window: open the port, download, wait for the reset pulse, report an
// exit status.
class FlashSession : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString port;
        QString image;
        QString upgradeBaud;
        QString consoleBaud;
        std::chrono::seconds syncTimeout{60};
        std::chrono::seconds eraseTimeout{15};
        bool reset = true;
        QString gain;
        DownloadOptions download;
        // When set, this job runs in place of the download of `image`.
        ProcedureFactory job;
    };

    explicit FlashSession(Settings settings, QObject* parent = nullptr);
    ~FlashSession() override;
    void start();
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    enum class Phase { Opening, Downloading, Resetting, Done };

    void onState(Worker::State state);
    void onMessage(const QString& text);
    void onDownloadFinished(Worker::Outcome outcome);
    void onResetFinished(const QString& error);
    void end(int exitCode);

    Settings m_settings;
    std::unique_ptr<MyThread_Serial> m_worker;
    ProgressDisplay m_progress{stdout};
    Phase m_phase = Phase::Opening;
    bool m_interrupted = false;
    int m_exitCode = 1;
    qint64 m_imageSize = 0;
};
