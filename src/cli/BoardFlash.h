#pragma once

#include "BoardReport.h"
#include "MyThread.h"

#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <memory>

// What every board of a run is flashed with; each board keeps its own copy.
struct FlashSettings {
    QString image;
    QString upgradeBaud;
    QString consoleBaud;
    std::chrono::seconds syncTimeout{60}; // also bounds the wait for a restart into the bootloader
    std::chrono::seconds eraseTimeout{15};
    bool reset = true;
    QString gain; // the table a full flash writes
    DownloadOptions download;
    // When set, this job on the chip runs in place of the download of `image`.
    ProcedureFactory job;
    // After a successful flash the worker goes on with its console for whoever shows it.
    bool keepConsole = false;
};

// One board's download, on a worker of its own (the window's very worker): open the port,
// download, wait for the reset pulse, and say how it went. It prints nothing itself.
class BoardFlash : public QObject {
    Q_OBJECT
public:
    enum class Phase { Opening, Downloading, Resetting, Done };

    BoardFlash(QString port, FlashSettings settings, QObject* parent = nullptr);
    ~BoardFlash() override;

    void start();
    // Cancels a running transfer (the worker sends two CAN) and closes the port.
    void interrupt();

    QString port() const { return m_report.port; }
    bool runsJob() const { return bool(m_settings.job); }
    MyThread_Serial& worker() { return *m_worker; }
    Phase phase() const { return m_phase; }
    // Complete once finished() is emitted.
    const BoardReport& report() const { return m_report; }

signals:
    void phaseChanged(BoardFlash::Phase phase);
    // The worker's text, as it comes: pieces of lines too.
    void message(const QString& text);
    void progress(qint64 bytesAcknowledged, qint64 imageSize);
    void transferEnded(bool success);
    void resetEnded(const QString& error);
    void finished();

private:
    void onState(Worker::State state, const QString& reason);
    void onMessage(const QString& text);
    void onProgress(qint64 done, qint64 total);
    void onDownloadFinished(Worker::Outcome outcome);
    void onResetFinished(const QString& error);
    void onMacRead(const QString& replyLine);
    void setPhase(Phase phase);
    void end(BoardReport::Outcome outcome);

    FlashSettings m_settings;
    std::unique_ptr<MyThread_Serial> m_worker;
    Phase m_phase = Phase::Opening;
    BoardReport m_report;
    BoardReport::Outcome m_transferOutcome = BoardReport::Outcome::Failed;
    QElapsedTimer m_transferClock;
    QString m_lastMessageLine;
};
