#pragma once

#include "ConsoleBatches.h"
#include "ConsoleDecoder.h"
#include "EscapeResetThread.h"
#include "QtSerialLine.h"
#include "StopSignal.h"
#include "WorkerState.h"
#include "procedures/Procedure.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

struct WorkerOptions {
    ProcedureLimits limits;
    bool resetAfterDownload = true;
    SerialLineFactory lineFactory = QtSerialLine::factory();
};

// The serial worker: its command loop owns the port, shows the console and runs procedures
// over the line, whose values stay in the procedure. It talks to its user only through
// signals, so the window and the command-line tool drive the very same code.
class MyThread_Serial : public QThread, private ProcedureSink {
    Q_OBJECT
public:
    using Options = WorkerOptions;

    explicit MyThread_Serial(Options options = {}, QObject* parent = nullptr);
    ~MyThread_Serial() override;

    // Each hands a command and its values over as one unit, and wakes the loop.
    void requestOpen(const QString& portName, const QString& serialBaudRate,
                     const QString& upgradeBaudRate, const QString& gain);
    void requestClose();
    // The image's name picks the procedure: full flash for ".fls", else the live download.
    void requestDownload(const QString& imageFile, const QString& portName,
                         const DownloadOptions& options = {});
    // Runs the procedure that `job` builds in place of the console, as a download runs.
    void requestJob(const QString& portName, ProcedureFactory job);
    // Any thread: bytes for the chip, written in order by the console loop between reads.
    // Bytes given while no console is open are dropped when the next one opens.
    void requestWrite(const QByteArray& bytes);
    // Any thread: one RTS pulse on the open port; resetPulseFinished() tells how it went.
    void requestResetPulse();

    // Ends any transfer, the loop and the reset thread, closes the port and joins. Idempotent.
    void stop();
    Worker::Handle state() const;
    // The receiver of consoleText() calls this once it has shown a batch.
    void consoleTextShown();

signals:
    void texEdir(const QString& text);
    void consoleText(const QString& text);
    // The console's bytes as read, before decoding; not throttled like consoleText().
    void consoleBytes(const QByteArray& bytes);
    void progress(int percent);
    // On Failed, `reason` says what went wrong; otherwise it is empty.
    void stateChanged(Worker::State state, const QString& reason);
    void transferProgress(qint64 bytesAcknowledged, qint64 imageSize);
    void downloadFinished(Worker::Outcome outcome);
    void resetPulseFinished(const QString& error);
    // The chip's reply line to a MAC read, line end removed.
    void macRead(const QString& replyLine);

protected:
    void run() override;

private:
    struct Command {
        Worker::Handle handle = Worker::Handle::None;
        QString portName;
        QString serialBaudRate;
        QString upgradeBaudRate;
        QString gain;
        QString imageFile;
        DownloadOptions downloadOptions;
        ProcedureFactory job;
    };

    // ProcedureSink
    void reportMessage(const QString& text) override;
    void reportProgress(int percent) override;
    void reportTransfer(qint64 bytesAcknowledged, qint64 imageSize) override;
    void reportMacRead(const QString& replyLine) override;

    // Command loop and terminal.
    Command snapshot() const;
    void setCommand(const Command& command);
    void setHandle(Worker::Handle handle);
    void wakeLoop();
    void waitForCommand(Worker::Handle seen);
    void openSerial(const Command& command);
    void closeSerial();
    void serialReceive();
    void writePending();
    void dropPendingWrites();
    void failConsole(const QString& reason);
    void download(const Command& command);
    std::unique_ptr<Procedure> makeProcedure(const Command& command);
    Worker::Outcome runProcedure(Procedure& procedure, const QString& portName);
    void failProcedure(const QString& text);
    void publishConsole(bool force);

    // The current port object.
    std::shared_ptr<SerialLine> makeLine(const QString& portName, qint32 baud);
    void replaceLine(std::shared_ptr<SerialLine> line);
    std::shared_ptr<SerialLine> currentLine() const;
    SerialLine& line() const;
    void releaseRetiredLines();

    Options m_options;
    mutable std::mutex m_commandMutex;
    std::condition_variable m_commandArrived;
    Command m_command;
    bool m_loopWake = false;

    std::mutex m_outgoingMutex;
    QByteArray m_outgoing; // bytes for the chip, waiting for the console loop

    mutable std::mutex m_lineMutex;
    std::shared_ptr<SerialLine> ser;
    std::vector<std::shared_ptr<SerialLine>> m_retiredLines;

    StopSignal m_stop;

    ConsoleDecoder m_console;
    ConsoleBatches m_pendingConsole;
    std::atomic<int> m_consoleBatchesInFlight{0};

    std::unique_ptr<EscapeResetThread> sendEscThread;
};
