#pragma once

#include "board/BoardReport.h"
#include "operations/DownloadChoice.h"
#include "production/BoardTrace.h"
#include "production/BootWatch.h"
#include "worker/SerialWorker.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Makes the procedure a board runs in place of the download of an image.
using ProcedureMaker = std::function<std::shared_ptr<Procedure>()>;

// What every board of a run is flashed with; each board keeps its own copy.
struct FlashSettings {
    QString image;
    // The image's bytes as the run read and hashed them: every board gets these, whatever the
    // file holds by then.
    QByteArray imageContent;
    UpgradeSpeed upgradeSpeed = UpgradeSpeed::Baud2000000;
    qint32 consoleBaud = 115200;
    std::chrono::seconds syncTimeout{60}; // also bounds the wait for a restart into the bootloader
    std::chrono::seconds eraseTimeout{15};
    bool reset = true;
    QString gain; // the table a full flash writes
    DownloadOptions download;
    // When set, this job on the chip runs in place of the download of `image`.
    ProcedureMaker job;
    // After a successful flash the worker goes on with its console for whoever shows it.
    bool keepConsole = false;
    TraceSettings trace;
    RunLabels labels;
    // When set, a board passes only once its console shows this text within bootTimeout of
    // the image's end; else it has not booted.
    QString expectBoot;
    std::chrono::seconds bootTimeout{10};
    // A port a Tarnwell console holds is asked for; else it counts as busy.
    bool borrowFromConsole = true;
};

// One board's run on a worker of its own (the window's very worker): the download or the
// job, then the console back and the reset pulse, and how it went. It prints nothing itself.
class BoardRun : public QObject {
    Q_OBJECT
public:
    enum class Phase { Opening, Downloading, Resetting, Booting, Done };

    BoardRun(QString port, FlashSettings settings, QObject* parent = nullptr);
    ~BoardRun() override;

    void start();
    // Cancels a running transfer (the worker sends two CAN) and closes the port.
    void interrupt();

    QString port() const { return m_report.port; }
    bool runsJob() const { return bool(m_settings.job); }
    SerialWorker& worker() { return *m_worker; }
    Phase phase() const { return m_phase; }
    // Complete once finished() is emitted.
    const BoardReport& report() const { return m_report; }

signals:
    void phaseChanged(BoardRun::Phase phase);
    // The worker's text, as it comes: pieces of lines too.
    void message(const QString& text);
    void progress(qint64 bytesAcknowledged, qint64 imageSize);
    void transferEnded(bool success);
    void resetEnded(const QString& error);
    // The console showed the expected text this long after the image's end.
    void booted(const QString& text, double seconds);
    void finished();

private:
    void onState(Worker::State state, const QString& reason);
    void onMessage(const QString& text);
    void onProcedureFinished(const ChipFacts& facts);
    void onResetFinished(const QString& error);
    void onConsoleRead(const QByteArray& bytes);
    // After the transfer and the reset: the wait for the boot, or the end.
    void afterRestart();
    void onBootTimeout();
    void setPhase(Phase phase);
    void end(BoardReport::Outcome outcome);
    // The worker's own copy, taken on its thread: an interruption ends the board before the
    // copy sent to this thread arrives, yet the MAC and speed already learned belong in its row.
    void keepLatestFacts(const ChipFacts& facts);

    FlashSettings m_settings;
    std::unique_ptr<BoardTrace> m_trace; // before the worker, whose lines write into it
    std::unique_ptr<SerialWorker> m_worker;
    Phase m_phase = Phase::Opening;
    BoardReport m_report;
    BoardReport::Outcome m_transferOutcome = BoardReport::Outcome::Failed;
    BootWatch m_bootWatch;
    QElapsedTimer m_sinceImage;
    QTimer m_bootTimer;
    std::mutex m_latestFactsMutex;
    std::optional<ChipFacts> m_latestFacts;
};
