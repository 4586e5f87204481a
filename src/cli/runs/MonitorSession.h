#pragma once

#include "options/ConsoleOptions.h"
#include "runs/ConsoleInput.h"
#include "runs/ReaderGoneWatch.h"
#include "views/ConsoleOutput.h"
#include "worker/ConsoleFilters.h"
#include "worker/SerialWorker.h"

#include <QObject>
#include <QTimer>
#include <memory>

// The chip's console on standard output (and optionally a log file), decoded as the window
// decodes it, with standard input sent to the chip. Ends on Ctrl-] or Ctrl-C (exit status 0;
// 130 while --until's text is awaited, 143 on SIGTERM), when --until's text was shown (0) or
// --exit-after's time is up, or when the port fails (1) unless --reconnect waits for it to
// come back. Another Tarnwell command may borrow its port meanwhile: one line says so, one
// that it is back; what is typed in between is dropped, and said so once.
class MonitorSession : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString port;
        qint32 baud = 115200;
        bool reset = false; // pulse RTS once the port is open
        bool lend = true;   // hand the port to another Tarnwell command that asks for it
        ConsoleSettings console;
    };

    // Opens the port with a worker of its own.
    explicit MonitorSession(Settings settings, QObject* parent = nullptr);
    // Follows `worker` through a download: its console is shown from the successful end of the
    // download on, on the port the worker reopens.
    MonitorSession(Settings settings, SerialWorker& worker, QObject* parent = nullptr);
    ~MonitorSession() override;

    // False with a message when the log file cannot be opened.
    bool start();
    void interrupt(int exitStatus);

signals:
    void finished(int exitCode);

private:
    MonitorSession(Settings settings, std::unique_ptr<SerialWorker> ownWorker,
                   SerialWorker* followed, QObject* parent);
    void onConsoleRead(const QByteArray& bytes);
    void onProcedureFinished(const ChipFacts& facts);
    void onState(Worker::State state, const QString& reason);
    void onOpen();
    void onFailed(const QString& reason);
    void begin();
    void startInput();
    void lookForPort();
    void onResetPulse(const QString& error);
    void onLent(const QString& borrower);
    void onWriteDropped();
    void timeUp();
    void outputFailed();
    void end(int exitCode);

    static constexpr qint64 kMaxUnwritten = 64 * 1024;

    Settings m_settings;
    std::unique_ptr<SerialWorker> m_ownWorker;
    SerialWorker& m_worker;
    ConsoleOutput m_output;
    TextWatch m_until;
    std::unique_ptr<ConsoleInput> m_input;
    ReaderGoneWatch m_readerGone;
    QTimer m_idleFlush; // shows a short hex row once the chip pauses
    QTimer m_exitTimer;
    QTimer m_portPoll; // while the port is away
    bool m_live;       // the console is shown (a followed download has ended well)
    bool m_begun = false;
    bool m_reconnecting = false;
    bool m_lent = false;
    bool m_dropSaid = false; // during this loan
    bool m_done = false;
    qint64 m_unwritten = 0; // bytes handed to the worker and not yet written
};
