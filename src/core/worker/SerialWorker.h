#pragma once

#include "link/PortLender.h"
#include "link/PortLines.h"
#include "link/PortLoan.h"
#include "link/PortLock.h"
#include "link/StopSignal.h"
#include "link/WaitLimit.h"
#include "values/ChipFacts.h"
#include "worker/ConsoleFeed.h"
#include "worker/WorkerRequest.h"
#include "worker/WorkerState.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

struct WorkerOptions {
    ProcedureLimits limits;
    SerialLineFactory lineFactory = portLineFactory();
    // The open console hands its local port to another Tarnwell process that asks for it,
    // and opens it again once that process is done with it.
    bool lendConsole = false;
    // A procedure asks the console that holds its port to lend it.
    bool borrow = true;
};

// One serial port's worker. Its thread alone opens, reads, writes, pulses and closes the port;
// callers queue typed requests, which it takes in order, and while the console is open and
// nothing is asked it shows what the chip prints. It answers only with signals, so the window
// and the command-line tool drive the very same code.
class SerialWorker : public QThread, private ProcedureSink {
    Q_OBJECT
public:
    using Options = WorkerOptions;

    explicit SerialWorker(Options options = {}, QObject* parent = nullptr);
    ~SerialWorker() override;

    // Any thread. The thread starts with the first request.
    void requestOpen(const QString& port, qint32 baud);
    void requestClose();
    // Runs the procedure on a fresh line of the port (a console open before is closed first),
    // then leaves the port as `afterwards` says.
    void requestRun(const QString& port, std::shared_ptr<Procedure> procedure,
                    WorkerRequest::Afterwards afterwards);
    // Bytes for the chip, written in order with the other requests; dropped when no console
    // is open by then. writeServed() follows either way, so a caller can bound what waits.
    void requestWrite(const QByteArray& bytes);
    // One RTS pulse on the open port; resetPulseFinished() tells how it went.
    void requestResetPulse();

    // Any thread: ends the procedure under way (its waits give up at once) and leaves the port
    // closed after it; requests queued meanwhile are still served.
    void cancelRun();
    // Ends any procedure and the thread, closes the port and joins. Idempotent.
    void stop();
    Worker::State state() const { return m_state; }

    // Hands the console's bytes to `receiver` through `slot`, as read, in batches; each batch
    // counts as taken once the slot has run. Bytes nobody takes are dropped. A receiver that
    // draws each batch takes them one at a time (`batchesAhead` 1), so that its event loop never
    // draws two between other events.
    template <typename Receiver, typename Slot>
    void showConsoleIn(Receiver* receiver, Slot slot, int batchesAhead = 2) {
        m_console.setBatchesAhead(batchesAhead);
        connect(this, &SerialWorker::consoleRead, receiver, slot);
        connect(this, &SerialWorker::consoleRead, receiver, [this] { m_console.batchTaken(); });
    }

signals:
    // A message for the log, exactly as it is to be shown.
    void message(const QString& text);
    // The console's bytes, every one as read; ConsoleStream makes them into what is shown.
    void consoleRead(const QByteArray& bytes);
    void progress(int percent);
    // On Failed, `reason` says what went wrong; otherwise it is empty.
    void stateChanged(Worker::State state, const QString& reason);
    void transferProgress(qint64 bytesAcknowledged, qint64 imageSize);
    // Once per procedure: what it learned about the chip and how it ended.
    void procedureFinished(const ChipFacts& facts);
    void resetPulseFinished(const QString& error);
    // A requestWrite() of this many bytes was written or dropped.
    void writeServed(qint64 bytes);
    // The console's port was handed to `borrower` ("tarnwell-cli (pid 4242)"); the console
    // opens again, with Open, once it is returned.
    void portLent(const QString& borrower);
    void portReturned();
    // A requestWrite() of this many bytes found the port lent: not written.
    void writeDropped(qint64 bytes);

protected:
    void run() override;

private:
    void enqueue(WorkerRequest::Any request);
    // False with nothing to serve: then, with the console open, it is read.
    bool takeRequest(WorkerRequest::Any& request);
    void serve(WorkerRequest::OpenConsole& request);
    void serve(WorkerRequest::Close& request);
    void serve(WorkerRequest::Run& request);
    void serve(WorkerRequest::Write& request);
    void serve(WorkerRequest::PulseRts& request);
    void serve(WorkerRequest::Lend& request);
    void serve(WorkerRequest::Reclaim& request);

    void openConsole(const QString& port, qint32 baud);
    // Raises Failure when the port does not open.
    void openConsoleLine(const QString& port, qint32 baud);
    void closePort();
    void listenForBorrowers(const QString& port);
    void stopLending();
    template <typename Call> void toLender(Call call);
    // Sleeps up to `duration`; false once the worker is stopping.
    bool pauseUnlessStopping(std::chrono::milliseconds duration);
    void readConsole();
    void publishConsole(bool force);
    void failConsole(const QString& reason);
    ChipFacts runProcedure(const QString& port, Procedure& procedure, const StopSignal& runStop);
    // Opens the port for a procedure; a port that will not open fails it as busy.
    void openProcedureLine(const QString& port, qint32 baud, const StopSignal& runStop);
    // The port held by a console that lends it: borrowed for as long as this worker keeps it.
    void borrowPort(const PortHeld& held, const StopSignal& runStop);
    void failProcedure(ChipFacts& facts, const Outcome& outcome, const QString& text);
    void pulseRts();
    void setState(Worker::State state, const QString& reason = {});
    std::shared_ptr<SerialLine> makeLine(const QString& port, qint32 baud);
    void replaceLine(std::shared_ptr<SerialLine> line);

    // ProcedureSink
    void reportMessage(const QString& text) override;
    void reportProgress(int percent) override;
    void reportTransfer(qint64 bytesAcknowledged, qint64 imageSize) override;

    Options m_options;
    std::mutex m_queueMutex;
    std::condition_variable m_requestArrived;
    std::deque<WorkerRequest::Any> m_queue;
    // Set while the thread sits in a console read, which a new request cuts short; a
    // procedure's reads are not, since it would take that for silence.
    bool m_consoleReading = false;
    // Used by the worker thread alone, but replaced under the queue's mutex so that another
    // thread may wake it.
    std::shared_ptr<SerialLine> m_line;
    bool m_consoleOpen = false;
    QString m_consolePort;
    qint32 m_consoleBaud = 0;
    QString m_lentTo;                     // while the console's port is lent: the borrower
    std::unique_ptr<PortLender> m_lender; // lives in the thread that made the worker
    std::unique_ptr<PortLoan> m_loan;     // while this worker uses a borrowed port
    StopSignal m_stop;
    // The procedure under way's own stop, raised by cancelRun() and by stop().
    std::shared_ptr<StopSignal> m_runStop;
    ConsoleFeed m_console;
    std::atomic<Worker::State> m_state{Worker::State::Closed};
};
