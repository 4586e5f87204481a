#include "MyThread.h"

#include "Diagnostics.h"

using namespace std::chrono_literals;

namespace {
const QString kOpen = QStringLiteral("打开串口");
const QString kReceive = QStringLiteral("串口接收");
const QString kClose = QStringLiteral("关闭串口");
const QString kDownload = QStringLiteral("下载固件");
const QString kPause = QStringLiteral("Pause");
const QString kError = QStringLiteral("ERROR");
const QString kReset = QStringLiteral("RST");

constexpr auto kConsoleReadTimeout = 300ms;
constexpr auto kIdlePass = 10ms;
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
} // namespace

MyThread_Serial::MyThread_Serial(Options options, QObject* parent)
    : QThread(parent)
    , m_options(std::move(options)) {
    sendEscThread = std::make_unique<EscapeResetThread>(
        [this] { return currentLine(); },
        [this](const QString& error) { emit resetPulseFinished(error); });
}

MyThread_Serial::~MyThread_Serial() {
    stop();
}

void MyThread_Serial::requestOpen(const QString& portName, const QString& serialBaudRate,
                                  const QString& upgradeBaudRate, const QString& gain) {
    {
        QMutexLocker lock(&m_commandMutex);
        m_command.portName = portName;
        m_command.serialBaudRate = serialBaudRate;
        m_command.upgradeBaudRate = upgradeBaudRate;
        m_command.gain = gain;
        m_command.handle = kOpen;
    }
    if (!isRunning() && !m_stopping)
        start();
}

void MyThread_Serial::requestClose() {
    setHandle(kClose);
}

void MyThread_Serial::requestDownload(const QString& imageFile, const QString& portName) {
    QMutexLocker lock(&m_commandMutex);
    m_command.imageFile = imageFile;
    m_command.portName = portName;
    m_command.handle = kDownload;
}

void MyThread_Serial::stop() {
    m_stopping = true;
    m_pauseWake.notify_all();
    wait();
    sendEscThread->stop();
    replaceLine(nullptr);
    releaseRetiredLines();
}

QString MyThread_Serial::state() const {
    return snapshot().handle;
}

void MyThread_Serial::consoleTextShown() {
    --m_consoleBatchesInFlight;
}

MyThread_Serial::Command MyThread_Serial::snapshot() const {
    QMutexLocker lock(&m_commandMutex);
    return m_command;
}

void MyThread_Serial::setHandle(const QString& handle) {
    QMutexLocker lock(&m_commandMutex);
    m_command.handle = handle;
}

void MyThread_Serial::run() {
    diagnostic(QStringLiteral("thread 1"));
    while (!m_stopping) {
        const Command command = snapshot();
        if (command.handle != kReceive)
            publishConsole(true);
        // Each branch writes its next state before it tells the window, so that a command
        // the user gives at once on seeing the news is not overwritten.
        if (command.handle == kOpen) {
            setHandle(kReceive);
            openSerial(command);
        } else if (command.handle == kClose) {
            closeSerial();
        } else if (command.handle == kReceive) {
            serialReceive();
        } else if (command.handle == kDownload) {
            download(command);
        } else {
            idle();
        }
    }
    publishConsole(true);
    if (const auto line = currentLine())
        line->close();
}

void MyThread_Serial::idle() {
    releaseRetiredLines();
    std::unique_lock lock(m_pauseMutex);
    m_pauseWake.wait_for(lock, kIdlePass, [this] { return m_stopping.load(); });
}

void MyThread_Serial::openSerial(const Command& command) {
    try {
        replaceLine(makeLine(command.portName, parseBaud(command.serialBaudRate)));
        line().open();
        if (line().isOpen()) {
            diagnostic(QStringLiteral("open succeed"));
            emit openCaptionRequested(kClose);
        }
    } catch (const Failure& failure) {
        setHandle(kError);
        emit portBoxEnableRequested();
        diagnostic(failure.text());
        emit texEdir(failure.text() + QStringLiteral("\r\n"));
    }
}

void MyThread_Serial::closeSerial() {
    if (const auto line = currentLine())
        line->close();
    setHandle(kPause);
    emit openCaptionRequested(kOpen);
}

void MyThread_Serial::serialReceive() {
    try {
        line().setReadTimeout(m_pendingConsole.isEmpty() ? kConsoleReadTimeout
                                                         : kConsoleBacklogPoll);
        m_pendingConsole.append(m_console.decode(line().read(kConsoleChunk)));
        publishConsole(false);
    } catch (const Failure&) {
        publishConsole(true);
        setHandle(kError);
    }
}

// With force, everything pending goes out now: it must reach the log before what follows.
void MyThread_Serial::publishConsole(bool force) {
    while (!m_pendingConsole.isEmpty() &&
           (force || m_consoleBatchesInFlight < kConsoleBatchesInFlight)) {
        ++m_consoleBatchesInFlight;
        emit consoleText(m_pendingConsole.takeBatch(kConsoleBatchSize));
    }
}

void MyThread_Serial::download(const Command& command) {
    downloadIMG(command);
    if (const auto line = currentLine())
        line->close();
    if (m_stopping)
        return;
    setHandle(kReceive);
    // The download command carries the console speed of the last open along with its port.
    openSerial(command);
    if (UploadIsOk && m_options.resetAfterDownload)
        sendEscThread->setCommand(kReset);
}

std::shared_ptr<SerialLine> MyThread_Serial::makeLine(const QString& portName, qint32 baud) {
    auto line = m_options.lineFactory(portName);
    line->setBaudRate(baud);
    line->setReadTimeout(kConsoleReadTimeout);
    line->setInterruptFlag(&m_stopping);
    return line;
}

void MyThread_Serial::replaceLine(std::shared_ptr<SerialLine> line) {
    std::shared_ptr<SerialLine> previous;
    {
        QMutexLocker lock(&m_lineMutex);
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
    QMutexLocker lock(&m_lineMutex);
    return ser;
}

SerialLine& MyThread_Serial::line() const {
    // Only the worker thread replaces the line, so the reference stays valid for its caller.
    const auto current = currentLine();
    if (!current)
        throw Failure(QStringLiteral("No serial port has been opened"));
    return *current;
}

QByteArray MyThread_Serial::getc(int size) {
    try {
        return line().read(size);
    } catch (const Failure&) {
        const QString text = QStringLiteral("OFFline Serial %1").arg(COM_NAME);
        diagnostic(text);
        throw Failure(text);
    }
}

void MyThread_Serial::open() {
    try {
        line().open();
    } catch (const Failure&) {
        diagnostic(QStringLiteral("Open Serial %1 error").arg(COM_NAME));
    }
}

void MyThread_Serial::set_port_baudrate(const QString& baud) {
    line().setBaudRate(parseBaud(baud));
}
