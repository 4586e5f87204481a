#include "MyThread.h"

#include "Diagnostics.h"
#include "procedures/LiveDownload.h"

using namespace std::chrono_literals;
using Worker::Handle;
using Worker::State;

namespace {
constexpr auto kConsoleReadTimeout = 300ms;
constexpr int kConsoleChunk = 4096;
// Console batches on their way to the screen; beyond this the worker keeps reading and
// gathers, so a flood never grows the receiver's queue. A batch is small enough to render
// well within a frame.
constexpr int kConsoleBatchesInFlight = 2;
constexpr qsizetype kConsoleBatchSize = 16 * 1024;
// While text waits for the screen, reads come back quickly to hand it over once it may go.
constexpr auto kConsoleBacklogPoll = 2ms;

qint32 parseBaud(const QString& text) {
    bool ok = false;
    const int baud = text.toInt(&ok);
    if (!ok || baud <= 0)
        throw Failure(QStringLiteral("Invalid baud rate: '%1'").arg(text));
    return baud;
}

// An error starts on its own line of the log, whatever the previous message left open.
QString ownLine(const QString& text) {
    return text.trimmed() + QStringLiteral("\r\n");
}
} // namespace

MyThread_Serial::MyThread_Serial(Options options, QObject* parent)
    : QThread(parent)
    , m_options(std::move(options)) {
    sendEscThread = std::make_unique<EscapeResetThread>([this] { return currentLine(); },
                                                        [this](const QString& error) {
                                                            emit resetPulseFinished(error);
                                                            wakeLoop();
                                                        });
}

MyThread_Serial::~MyThread_Serial() {
    stop();
}

void MyThread_Serial::requestOpen(const QString& portName, const QString& serialBaudRate,
                                  const QString& upgradeBaudRate, const QString& gain) {
    Command command = snapshot();
    command.portName = portName;
    command.serialBaudRate = serialBaudRate;
    command.upgradeBaudRate = upgradeBaudRate;
    command.gain = gain;
    command.handle = Handle::Open;
    setCommand(command);
    if (!isRunning() && !m_stop.raised())
        start();
}

void MyThread_Serial::requestClose() {
    Command command = snapshot();
    command.handle = Handle::Close;
    setCommand(command);
}

void MyThread_Serial::requestDownload(const QString& imageFile, const QString& portName,
                                      const DownloadOptions& options) {
    Command command = snapshot();
    command.imageFile = imageFile;
    command.portName = portName;
    command.downloadOptions = options;
    command.job = nullptr;
    command.handle = Handle::Download;
    setCommand(command);
}

void MyThread_Serial::requestJob(const QString& portName, ProcedureFactory job) {
    Command command = snapshot();
    command.portName = portName;
    command.job = std::move(job);
    command.handle = Handle::Download;
    setCommand(command);
}

void MyThread_Serial::requestWrite(const QByteArray& bytes) {
    {
        std::lock_guard lock(m_outgoingMutex);
        m_outgoing.append(bytes);
    }
    // Only a console read is cut short: a procedure would take it for silence.
    if (const auto line = currentLine(); line && state() == Handle::Receive)
        line->wake();
}

void MyThread_Serial::requestResetPulse() {
    sendEscThread->setCommand(QStringLiteral("RST"));
}

void MyThread_Serial::stop() {
    m_stop.raise();
    wakeLoop();
    if (const auto line = currentLine())
        line->wake();
    wait();
    sendEscThread->stop();
    replaceLine(nullptr);
    releaseRetiredLines();
}

Worker::Handle MyThread_Serial::state() const {
    return snapshot().handle;
}

void MyThread_Serial::consoleTextShown() {
    --m_consoleBatchesInFlight;
}

MyThread_Serial::Command MyThread_Serial::snapshot() const {
    std::lock_guard lock(m_commandMutex);
    return m_command;
}

// A console read is cut short so the command is seen at once; a procedure's reads are not,
// since a command given during one is lost anyway.
void MyThread_Serial::setCommand(const Command& command) {
    bool receiving = false;
    {
        std::lock_guard lock(m_commandMutex);
        receiving = m_command.handle == Handle::Receive;
        m_command = command;
    }
    m_commandArrived.notify_all();
    if (const auto line = currentLine(); line && receiving)
        line->wake();
}

void MyThread_Serial::setHandle(Handle handle) {
    std::lock_guard lock(m_commandMutex);
    m_command.handle = handle;
}

void MyThread_Serial::wakeLoop() {
    {
        std::lock_guard lock(m_commandMutex);
        m_loopWake = true;
    }
    m_commandArrived.notify_all();
}

void MyThread_Serial::waitForCommand(Handle seen) {
    releaseRetiredLines();
    std::unique_lock lock(m_commandMutex);
    m_commandArrived.wait(
        lock, [&] { return m_command.handle != seen || m_loopWake || m_stop.raised(); });
    m_loopWake = false;
}

void MyThread_Serial::run() {
    diagnostic(QStringLiteral("thread 1"));
    while (!m_stop.raised()) {
        const Command command = snapshot();
        if (command.handle != Handle::Receive)
            publishConsole(true);
        // Each branch writes its next state before it tells the user, so that a command
        // given at once on seeing the news is not overwritten.
        switch (command.handle) {
        case Handle::Open:
            setHandle(Handle::Receive);
            openSerial(command);
            break;
        case Handle::Close:
            closeSerial();
            break;
        case Handle::Receive:
            serialReceive();
            break;
        case Handle::Download:
            download(command);
            break;
        case Handle::None:
        case Handle::Pause:
        case Handle::Error:
            waitForCommand(command.handle);
            break;
        }
    }
    publishConsole(true);
    if (const auto line = currentLine())
        line->close();
}

void MyThread_Serial::openSerial(const Command& command) {
    try {
        replaceLine(makeLine(command.portName, parseBaud(command.serialBaudRate)));
        line().open();
        dropPendingWrites();
        diagnostic(QStringLiteral("open succeed"));
        emit stateChanged(State::Open, QString());
    } catch (const Failure& failure) {
        setHandle(Handle::Error);
        diagnostic(failure.text());
        emit texEdir(failure.text() + QStringLiteral("\r\n"));
        emit stateChanged(State::Failed, failure.text());
    }
}

void MyThread_Serial::closeSerial() {
    if (const auto line = currentLine())
        line->close();
    setHandle(Handle::Pause);
    emit stateChanged(State::Closed, QString());
}

void MyThread_Serial::serialReceive() {
    try {
        writePending();
        line().setReadTimeout(m_pendingConsole.isEmpty() ? kConsoleReadTimeout
                                                         : kConsoleBacklogPoll);
        const QByteArray bytes = line().read(kConsoleChunk);
        if (!bytes.isEmpty())
            emit consoleBytes(bytes);
        m_pendingConsole.append(m_console.decode(bytes));
        publishConsole(false);
    } catch (const Failure& failure) {
        publishConsole(true);
        if (!m_stop.raised())
            failConsole(failure.text());
    }
}

// Typed while no console was open: not meant for the one just opened.
void MyThread_Serial::dropPendingWrites() {
    std::lock_guard lock(m_outgoingMutex);
    m_outgoing.clear();
}

void MyThread_Serial::writePending() {
    QByteArray bytes;
    {
        std::lock_guard lock(m_outgoingMutex);
        bytes.swap(m_outgoing);
    }
    if (!bytes.isEmpty())
        line().write(bytes);
}

// The port failed under the console (cable pulled, device gone): said once, then closed.
void MyThread_Serial::failConsole(const QString& reason) {
    if (const auto line = currentLine())
        line->close();
    setHandle(Handle::Error);
    diagnostic(reason);
    emit texEdir(ownLine(reason));
    emit stateChanged(State::Failed, reason);
}

// With force, everything pending goes out now: it must reach the log before what follows.
void MyThread_Serial::publishConsole(bool force) {
    while (!m_pendingConsole.isEmpty() &&
           (force || m_consoleBatchesInFlight < kConsoleBatchesInFlight)) {
        ++m_consoleBatchesInFlight;
        emit consoleText(m_pendingConsole.takeBatch(kConsoleBatchSize));
    }
}

std::unique_ptr<Procedure> MyThread_Serial::makeProcedure(const Command& command) {
    if (command.job)
        return command.job({command.portName, command.upgradeBaudRate, command.gain,
                            m_options.limits, *this, m_stop});
    return chooseDownload({command.imageFile, command.portName, command.upgradeBaudRate,
                           command.gain, command.downloadOptions},
                          m_options.limits, *this, m_stop);
}

void MyThread_Serial::download(const Command& command) {
    const std::unique_ptr<Procedure> procedure = makeProcedure(command);
    try {
        procedure->prepare();
    } catch (const Failure& failure) {
        // Refused before the port was touched: the console goes on as it was.
        setHandle(Handle::Receive);
        diagnostic(failure.text(), false);
        emit texEdir(ownLine(failure.text()));
        emit downloadFinished(Worker::Outcome::Error);
        return;
    }
    const Worker::Outcome outcome = runProcedure(*procedure, command.portName);
    emit downloadFinished(outcome);
    if (const auto line = currentLine())
        line->close();
    if (m_stop.raised())
        return;
    setHandle(Handle::Receive);
    // The download command carries the console speed of the last open along with its port.
    openSerial(command);
    if (outcome != Worker::Outcome::Error && m_options.resetAfterDownload)
        requestResetPulse();
}

Worker::Outcome MyThread_Serial::runProcedure(Procedure& procedure, const QString& portName) {
    emit stateChanged(State::Downloading, QString());
    try {
        replaceLine(makeLine(portName, procedure.lineBaud()));
        line().open();
        line().requestLowLatency();
        return procedure.run(line());
    } catch (const Failure& failure) {
        failProcedure(failure.text());
        return Worker::Outcome::Error;
    }
}

void MyThread_Serial::failProcedure(const QString& text) {
    setHandle(Handle::Error);
    diagnostic(text, false);
    emit texEdir(ownLine(text));
    emit stateChanged(State::Failed, text.trimmed());
}

void MyThread_Serial::reportMessage(const QString& text) {
    emit texEdir(text);
}

void MyThread_Serial::reportProgress(int percent) {
    emit progress(percent);
}

void MyThread_Serial::reportTransfer(qint64 bytesAcknowledged, qint64 imageSize) {
    emit transferProgress(bytesAcknowledged, imageSize);
}

void MyThread_Serial::reportMacRead(const QString& replyLine) {
    emit macRead(replyLine);
}

std::shared_ptr<SerialLine> MyThread_Serial::makeLine(const QString& portName, qint32 baud) {
    auto line = m_options.lineFactory(portName);
    line->setBaudRate(baud);
    line->setReadTimeout(kConsoleReadTimeout);
    line->setInterruptFlag(&m_stop.flag());
    return line;
}

void MyThread_Serial::replaceLine(std::shared_ptr<SerialLine> line) {
    std::shared_ptr<SerialLine> previous;
    {
        std::lock_guard lock(m_lineMutex);
        previous = std::exchange(ser, std::move(line));
    }
    if (previous) {
        previous->close();
        m_retiredLines.push_back(std::move(previous));
    }
}

// A replaced line may still be in the reset thread's hands; it is destroyed here, in the
// thread that created it, once nobody else holds it.
void MyThread_Serial::releaseRetiredLines() {
    auto unused = [](const std::shared_ptr<SerialLine>& line) {
        return line.use_count() == 1;
    };
    m_retiredLines.erase(std::remove_if(m_retiredLines.begin(), m_retiredLines.end(), unused),
                         m_retiredLines.end());
}

std::shared_ptr<SerialLine> MyThread_Serial::currentLine() const {
    std::lock_guard lock(m_lineMutex);
    return ser;
}

SerialLine& MyThread_Serial::line() const {
    // Only the worker thread replaces the line, so the reference stays valid for its caller.
    const auto current = currentLine();
    if (!current)
        throw Failure(QStringLiteral("No serial port has been opened"));
    return *current;
}
