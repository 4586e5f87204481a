#include "worker/SerialWorker.h"

#include "Diagnostics.h"

#include "link/BootloaderEntry.h"
#include "link/BootloaderLink.h"
#include "values/PortName.h"

#include <QDeadlineTimer>
#include <QMetaMethod>

using namespace std::chrono_literals;
using Worker::State;

namespace {
constexpr auto kConsoleReadTimeout = 300ms;
// Enough for all that a port buffers between two reads, so a flood takes few reads.
constexpr int kConsoleChunk = 64 * 1024;
// While text waits for the screen, reads come back quickly to hand it over once it may go.
constexpr auto kConsoleBacklogPoll = 2ms;
// A console that lends its port answers at once, unless it runs a procedure of its own.
constexpr auto kLoanWait = 10s;
// A borrower that died may still hold the port for a moment while the system closes its files.
constexpr auto kReclaimWait = 5s;
constexpr auto kReclaimRetry = 50ms;

// An error starts on its own line of the log, whatever the previous message left open.
QString ownLine(const QString& text) {
    return text.trimmed() + QStringLiteral("\r\n");
}
} // namespace

SerialWorker::SerialWorker(Options options, QObject* parent)
    : QThread(parent)
    , m_options(std::move(options)) {
    qRegisterMetaType<ChipFacts>();
    if (!m_options.lendConsole)
        return;
    m_lender = std::make_unique<PortLender>();
    connect(m_lender.get(), &PortLender::loanAsked, this,
            [this](const QString& borrower) { enqueue(WorkerRequest::Lend{borrower}); });
    connect(m_lender.get(), &PortLender::loanEnded, this,
            [this] { enqueue(WorkerRequest::Reclaim{}); });
}

SerialWorker::~SerialWorker() {
    stop();
}

void SerialWorker::requestOpen(const QString& port, qint32 baud) {
    enqueue(WorkerRequest::OpenConsole{port, baud});
}

void SerialWorker::requestClose() {
    enqueue(WorkerRequest::Close{});
}

void SerialWorker::requestRun(const QString& port, std::shared_ptr<Procedure> procedure,
                              WorkerRequest::Afterwards afterwards) {
    enqueue(WorkerRequest::Run{port, std::move(procedure), afterwards});
}

void SerialWorker::requestWrite(const QByteArray& bytes) {
    enqueue(WorkerRequest::Write{bytes});
}

void SerialWorker::requestResetPulse() {
    enqueue(WorkerRequest::PulseRts{});
}

void SerialWorker::enqueue(WorkerRequest::Any request) {
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(request));
        if (m_consoleReading && m_line)
            m_line->wake();
    }
    m_requestArrived.notify_all();
    if (!isRunning() && !m_stop.raised())
        start();
}

void SerialWorker::cancelRun() {
    std::lock_guard lock(m_queueMutex);
    if (!m_runStop)
        return;
    m_runStop->raise();
    if (m_line)
        m_line->wake();
}

void SerialWorker::stop() {
    m_stop.raise();
    cancelRun();
    {
        std::lock_guard lock(m_queueMutex);
        if (m_line)
            m_line->wake();
    }
    m_requestArrived.notify_all();
    wait();
    replaceLine(nullptr);
}

// With the console open, an empty queue means: read the console.
bool SerialWorker::takeRequest(WorkerRequest::Any& request) {
    std::unique_lock lock(m_queueMutex);
    if (!m_consoleOpen)
        m_requestArrived.wait(lock, [this] { return !m_queue.empty() || m_stop.raised(); });
    if (m_queue.empty() || m_stop.raised())
        return false;
    request = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void SerialWorker::run() {
    // Scripts read this line as it stands: the text is required.
    diagnostic(QStringLiteral("thread 1"));
    WorkerRequest::Any request;
    while (!m_stop.raised()) {
        if (takeRequest(request)) {
            publishConsole(true);
            std::visit([this](auto& r) { serve(r); }, request);
            request = WorkerRequest::Close{}; // lets a procedure go once served
        } else if (m_consoleOpen && !m_stop.raised()) {
            readConsole();
        }
        // A borrowed port goes back as soon as this worker has closed it.
        if (!m_consoleOpen)
            m_loan.reset();
    }
    publishConsole(true);
    // The port goes in the thread that made it.
    replaceLine(nullptr);
    m_loan.reset();
    stopLending();
}

void SerialWorker::serve(WorkerRequest::OpenConsole& request) {
    openConsole(request.port, request.baud);
}

void SerialWorker::serve(WorkerRequest::Close&) {
    closePort();
    setState(State::Closed);
}

void SerialWorker::serve(WorkerRequest::Write& request) {
    // Typed while no console was open: not meant for the next one.
    try {
        if (!m_lentTo.isEmpty())
            emit writeDropped(request.bytes.size());
        else if (m_consoleOpen)
            m_line->write(request.bytes);
    } catch (const Failure& failure) {
        failConsole(failure.text());
    }
    emit writeServed(request.bytes.size());
}

void SerialWorker::serve(WorkerRequest::PulseRts&) {
    pulseRts();
}

void SerialWorker::serve(WorkerRequest::Lend& request) {
    if (!m_consoleOpen || !m_lentTo.isEmpty())
        return toLender([](PortLender& lender) { lender.refuse(); });
    publishConsole(true);
    m_consoleOpen = false;
    m_line->close(); // and with it the lock
    m_lentTo = request.borrower;
    diagnostic(QStringLiteral("lent to %1").arg(m_lentTo));
    emit portLent(m_lentTo);
    toLender([](PortLender& lender) { lender.grant(); });
}

void SerialWorker::serve(WorkerRequest::Reclaim&) {
    if (m_lentTo.isEmpty())
        return;
    m_lentTo.clear();
    const QDeadlineTimer deadline(kReclaimWait);
    while (true) {
        try {
            openConsoleLine(m_consolePort, m_consoleBaud);
            emit portReturned();
            return;
        } catch (const PortHeld& held) {
            if (deadline.hasExpired() || !pauseUnlessStopping(kReclaimRetry))
                return failConsole(held.text());
        } catch (const Failure& failure) {
            return failConsole(failure.text());
        }
    }
}

bool SerialWorker::pauseUnlessStopping(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_queueMutex);
    return !m_requestArrived.wait_for(lock, duration, [this] { return m_stop.raised(); });
}

void SerialWorker::serve(WorkerRequest::Run& request) {
    Procedure& procedure = *request.procedure;
    try {
        procedure.prepare(*this);
    } catch (const Failure& failure) {
        // Refused before the port was touched: the console goes on as it was.
        diagnostic(failure.text(), false);
        emit message(ownLine(failure.text()));
        ChipFacts refused;
        refused.outcome =
            Outcome::failed(failure.cause().value_or(FailureCause::RequestRefused), failure.text());
        emit procedureFinished(refused);
        return;
    }
    closePort();
    const auto runStop = std::make_shared<StopSignal>();
    {
        std::lock_guard lock(m_queueMutex);
        m_runStop = runStop;
    }
    const ChipFacts facts = runProcedure(request.port, procedure, *runStop);
    {
        std::lock_guard lock(m_queueMutex);
        m_runStop.reset();
    }
    emit procedureFinished(facts);
    closePort();
    if (m_stop.raised())
        return;
    if (runStop->raised()) {
        setState(State::Closed);
        return;
    }
    const WorkerRequest::Afterwards& afterwards = request.afterwards;
    if (afterwards.consoleBaud)
        openConsole(request.port, *afterwards.consoleBaud);
    else if (facts.outcome.chipAnswered())
        setState(State::Closed);
    if (afterwards.pulseRts && facts.outcome.chipAnswered())
        pulseRts();
}

ChipFacts SerialWorker::runProcedure(const QString& port, Procedure& procedure,
                                     const StopSignal& runStop) {
    ChipFacts facts;
    try {
        openProcedureLine(port, procedure.lineBaud(), runStop);
        setState(State::Downloading);
        BootloaderLink link(*m_line, PortName::shownName(port), m_options.limits, *this, runStop,
                            facts);
        facts.outcome = procedure.run(link);
    } catch (const Failure& failure) {
        // A failure without a cause of its own comes from the port.
        const FailureCause cause = runStop.raised()
                                       ? FailureCause::Interrupted
                                       : failure.cause().value_or(FailureCause::LineLost);
        failProcedure(facts, Outcome::failed(cause, failure.text()), failure.text());
    }
    return facts;
}

void SerialWorker::openProcedureLine(const QString& port, qint32 baud, const StopSignal& runStop) {
    auto line = makeLine(port, baud);
    line->setInterruptFlag(&runStop.flag());
    replaceLine(std::move(line));
    try {
        m_line->open();
    } catch (const PortHeld& held) {
        borrowPort(held, runStop);
    } catch (const Failure& failure) {
        // A remote line says why it could not open; a local port is held by another program.
        throw Failure(failure.text(), failure.cause().value_or(FailureCause::PortBusy));
    }
    m_line->requestLowLatency();
}

void SerialWorker::borrowPort(const PortHeld& held, const StopSignal& runStop) {
    if (!m_loan && m_options.borrow)
        m_loan = PortLoan::ask(held.node(), runStop, kLoanWait);
    if (!m_loan)
        throw held;
    emit message(
        ownLine(QStringLiteral("Borrowed %1 from %2").arg(m_line->portName(), m_loan->lender())));
    m_line->open();
}

// A cancelled procedure is no failure of the port: its state follows what comes next.
void SerialWorker::failProcedure(ChipFacts& facts, const Outcome& outcome, const QString& text) {
    facts.outcome = outcome;
    const bool portFailed = outcome.cause() != FailureCause::Interrupted;
    diagnostic(text, false);
    emit message(ownLine(text));
    if (portFailed)
        setState(State::Failed, text.trimmed());
}

void SerialWorker::openConsole(const QString& port, qint32 baud) {
    closePort();
    try {
        openConsoleLine(port, baud);
    } catch (const Failure& failure) {
        diagnostic(failure.text());
        emit message(failure.text() + QStringLiteral("\r\n"));
        setState(State::Failed, failure.text());
    }
}

void SerialWorker::openConsoleLine(const QString& port, qint32 baud) {
    replaceLine(makeLine(port, baud));
    m_line->open();
    m_consoleOpen = true;
    m_consolePort = port;
    m_consoleBaud = baud;
    diagnostic(QStringLiteral("open succeed"));
    setState(State::Open);
    listenForBorrowers(port);
}

// Ends the console, and any loan of its port: nothing is taken back afterwards.
void SerialWorker::closePort() {
    m_consoleOpen = false;
    if (m_line)
        m_line->close();
    m_lentTo.clear();
    stopLending();
}

// A port this worker borrowed is not lent on: its owner waits for it.
void SerialWorker::listenForBorrowers(const QString& port) {
    const auto node = DeviceNode::of(port);
    if (!m_lender || m_loan || !node)
        return;
    toLender([node = *node](PortLender& lender) { lender.listen(node); });
}

void SerialWorker::stopLending() {
    toLender([](PortLender& lender) { lender.stopListening(); });
}

// The lender lives in the thread that made the worker, with its event loop.
template <typename Call> void SerialWorker::toLender(Call call) {
    if (m_lender)
        QMetaObject::invokeMethod(
            m_lender.get(), [lender = m_lender.get(), call] { call(*lender); },
            Qt::QueuedConnection);
}

void SerialWorker::readConsole() {
    if (m_console.isFull()) {
        m_line->pause(kConsoleBacklogPoll);
        publishConsole(false);
        return;
    }
    try {
        m_line->setReadTimeout(m_console.hasBacklog() ? kConsoleBacklogPoll : kConsoleReadTimeout);
        {
            std::lock_guard lock(m_queueMutex);
            m_consoleReading = m_queue.empty();
        }
        // A request that came meanwhile is served first.
        const QByteArray bytes = m_consoleReading ? m_line->read(kConsoleChunk) : QByteArray();
        {
            std::lock_guard lock(m_queueMutex);
            m_consoleReading = false;
        }
        m_console.take(bytes);
        publishConsole(false);
    } catch (const Failure& failure) {
        {
            std::lock_guard lock(m_queueMutex);
            m_consoleReading = false;
        }
        publishConsole(true);
        if (!m_stop.raised())
            failConsole(failure.text());
    }
}

void SerialWorker::publishConsole(bool force) {
    if (!isSignalConnected(QMetaMethod::fromSignal(&SerialWorker::consoleRead))) {
        m_console.discard();
        return;
    }
    m_console.publish([this](const QByteArray& batch) { emit consoleRead(batch); }, force);
}

// The port failed under the console (cable pulled, device gone): said once, then closed.
void SerialWorker::failConsole(const QString& reason) {
    closePort();
    diagnostic(reason);
    emit message(ownLine(reason));
    setState(State::Failed, reason);
}

// A timed step of this thread: the console pauses meanwhile, and what the chip prints waits
// in the port's buffer.
void SerialWorker::pulseRts() {
    QString error;
    try {
        if (!m_line || !m_line->isOpen())
            throw Failure(QStringLiteral("Cannot reset the chip: no serial port is open"));
        BootloaderEntry::pulseRts(*m_line,
                                  [this](std::chrono::milliseconds half) { m_line->pause(half); });
    } catch (const Failure& failure) {
        error = failure.text();
        diagnostic(error);
    }
    emit resetPulseFinished(error);
}

void SerialWorker::setState(State state, const QString& reason) {
    m_state = state;
    emit stateChanged(state, reason);
}

std::shared_ptr<SerialLine> SerialWorker::makeLine(const QString& port, qint32 baud) {
    auto line = m_options.lineFactory(port);
    line->setBaudRate(baud);
    line->setReadTimeout(kConsoleReadTimeout);
    line->setInterruptFlag(&m_stop.flag());
    return line;
}

void SerialWorker::replaceLine(std::shared_ptr<SerialLine> line) {
    std::shared_ptr<SerialLine> previous;
    {
        std::lock_guard lock(m_queueMutex);
        previous = std::exchange(m_line, std::move(line));
    }
    if (previous)
        previous->close();
}

void SerialWorker::reportMessage(const QString& text) {
    emit message(text);
}

void SerialWorker::reportProgress(int percent) {
    emit progress(percent);
}

void SerialWorker::reportTransfer(qint64 bytesAcknowledged, qint64 imageSize) {
    emit transferProgress(bytesAcknowledged, imageSize);
}
