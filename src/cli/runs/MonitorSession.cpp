/*
 * Runs a serial console: bytes from a worker go to the output, and standard input goes back to the
 * worker. The worker is either the session's own, opened by start, or one borrowed from a
 * download, which is ignored until that download succeeds. The first open port begins the session
 * by starting input, the time limit and the optional reset; later opens only report that the port
 * is back. However the session ends after that, it goes through one function that shuts down once
 * and emits the exit status.
 */
#include "runs/MonitorSession.h"

#include "options/CommandLine.h"
#include "options/PortOptions.h"
#include "values/PortName.h"
#include "values/PrintableName.h"

#include <QFileInfo>

using namespace std::chrono_literals;
using CommandLine::printNote;

namespace {
constexpr auto kPortPoll = 250ms;
constexpr int kCtrlCStatus = 128 + 2; // SIGINT

QString shownPort(const QString& port) {
    return printableName(PortName::shownName(port));
}

std::unique_ptr<SerialWorker> consoleWorker(bool lend) {
    WorkerOptions options;
    options.lendConsole = lend;
    return std::make_unique<SerialWorker>(std::move(options));
}
} // namespace

MonitorSession::MonitorSession(Settings settings, QObject* parent)
    : MonitorSession(settings, consoleWorker(settings.lend), nullptr, parent) {}

// The borrowed worker must outlive this session, whose destructor stops it as well.
MonitorSession::MonitorSession(Settings settings, SerialWorker& worker, QObject* parent)
    : MonitorSession(std::move(settings), nullptr, &worker, parent) {
    connect(&m_worker, &SerialWorker::procedureFinished, this,
            &MonitorSession::onProcedureFinished);
}

// Exactly one of `ownWorker` and `followed` is set. An own worker is live from the start; a
// followed one becomes live in onProcedureFinished.
MonitorSession::MonitorSession(Settings settings, std::unique_ptr<SerialWorker> ownWorker,
                               SerialWorker* followed, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_ownWorker(std::move(ownWorker))
    , m_worker(followed ? *followed : *m_ownWorker)
    , m_output(m_settings.console)
    , m_until(m_settings.console.until)
    , m_live(m_ownWorker != nullptr) {
    m_worker.showConsoleIn(this, &MonitorSession::onConsoleRead);
    connect(&m_worker, &SerialWorker::stateChanged, this, &MonitorSession::onState);
    connect(&m_worker, &SerialWorker::portLent, this, &MonitorSession::onLent);
    connect(&m_worker, &SerialWorker::writeDropped, this, &MonitorSession::onWriteDropped);
    m_idleFlush.setSingleShot(true);
    m_idleFlush.setInterval(ConsoleStream::kIdleFlush);
    connect(&m_idleFlush, &QTimer::timeout, this, [this] {
        if (!m_output.flush())
            outputFailed();
    });
    m_exitTimer.setSingleShot(true);
    connect(&m_exitTimer, &QTimer::timeout, this, &MonitorSession::timeUp);
    connect(&m_readerGone, &ReaderGoneWatch::readerGone, this, [this] {
        printNote(QStringLiteral("--- standard output closed by its reader; monitor ended ---"));
        end(1);
    });
    m_portPoll.setInterval(kPortPoll);
    connect(&m_portPoll, &QTimer::timeout, this, &MonitorSession::lookForPort);
}

MonitorSession::~MonitorSession() {
    m_input.reset(); // the terminal's own mode first
    m_worker.stop();
}

bool MonitorSession::start() {
    if (!m_output.openLog()) {
        printNote(m_output.error());
        return false;
    }
    // A followed worker opens its port itself, so only an own one is asked to.
    if (m_ownWorker)
        m_worker.requestOpen(m_settings.port, m_settings.baud);
    return true;
}

// Ctrl-C is the way to end a plain console; a SIGTERM, or any signal while --until's text is
// still awaited, ends it unfinished, and a script must not read that as the text seen.
void MonitorSession::interrupt(int exitStatus) {
    // Without --until, 130 from Ctrl-C becomes 0 while 143 from SIGTERM stays 143. With --until's
    // text still awaited, 130 stays 130.
    const bool askedToEnd = exitStatus == kCtrlCStatus && !m_until.isActive();
    end(askedToEnd ? 0 : exitStatus);
}

void MonitorSession::onConsoleRead(const QByteArray& bytes) {
    if (!m_live || m_done)
        return;
    m_output.take(bytes);
    if (m_output.failed())
        return outputFailed();
    // start() restarts a running timer, so held-back bytes are flushed only once the chip has
    // paused for the whole interval, not in the middle of a steady stream.
    if (m_output.hasHeldBack())
        m_idleFlush.start();
    // The text is looked for in the bytes as the chip sent them, as the raw log holds them,
    // whatever form they are shown in: a CR or a broken byte inside it is no match.
    if (m_until.isActive() && m_until.feed(bytes))
        end(0);
}

void MonitorSession::onProcedureFinished(const ChipFacts& facts) {
    m_live = facts.succeeded();
}

void MonitorSession::onState(Worker::State state, const QString& reason) {
    // Until the download has succeeded, its own opening and failing of the port must neither begin
    // nor end the monitor.
    if (!m_live || m_done)
        return;
    if (state == Worker::State::Open)
        onOpen();
    else if (state == Worker::State::Failed)
        onFailed(reason);
}

void MonitorSession::onOpen() {
    if (!m_begun)
        return begin();
    m_reconnecting = false;
    m_lent = false;
    printNote(QStringLiteral("--- %1 is back ---").arg(shownPort(m_settings.port)));
}

void MonitorSession::onLent(const QString& borrower) {
    if (m_done)
        return;
    // What the chip sent before the loan has to appear ahead of the note about it.
    if (!m_output.flush())
        return outputFailed();
    m_lent = true;
    m_dropSaid = false;
    printNote(QStringLiteral("--- %1 lent to %2 until it is done ---")
                  .arg(printableName(m_settings.port), borrower));
}

void MonitorSession::onWriteDropped() {
    // The exchange sets the flag as it tests it, so the first dropped write of a loan prints the
    // note and later ones stay silent. onLent clears it for the next loan.
    if (m_done || std::exchange(m_dropSaid, true))
        return;
    printNote(QStringLiteral("--- typed text dropped: %1 is lent ---")
                  .arg(printableName(m_settings.port)));
}

void MonitorSession::onFailed(const QString& reason) {
    // The order of these cases matters. A port that never opened ends the session even with
    // --reconnect; a failed retry goes back to polling without another note; only the first loss
    // of a working port reaches the checks below.
    if (!m_begun) {
        printNote(reason);
        return end(1);
    }
    if (m_reconnecting) {
        m_portPoll.start(); // the port showed up but is not ready yet: tried again
        return;
    }
    if (!m_settings.console.reconnect) {
        printNote(QStringLiteral("--- %1; monitor ended ---").arg(reason));
        return end(1);
    }
    printNote(QStringLiteral("--- %1; waiting for %2 to come back ---")
                  .arg(reason.trimmed(), shownPort(m_settings.port)));
    m_reconnecting = true;
    m_portPoll.start();
}

void MonitorSession::begin() {
    m_begun = true;
    // Input comes first because the note names the key that ends the session, and that depends on
    // whether standard input turned out to be a raw terminal.
    startInput();
    const QString quitKeys =
        m_input && m_input->isTerminal() ? QStringLiteral("Ctrl-]") : QStringLiteral("Ctrl-C");
    printNote(QStringLiteral("--- Monitoring %1 at %2 baud; %3 ends ---")
                  .arg(shownPort(m_settings.port))
                  .arg(m_settings.baud)
                  .arg(quitKeys));
    // The time runs from the first open and is not restarted when the port comes back.
    if (m_settings.console.exitAfter)
        m_exitTimer.start(*m_settings.console.exitAfter);
    if (m_settings.reset) {
        connect(&m_worker, &SerialWorker::resetPulseFinished, this, &MonitorSession::onResetPulse);
        m_worker.requestResetPulse();
    }
}

void MonitorSession::startInput() {
    m_input = std::make_unique<ConsoleInput>(m_settings.console.eol);
    // What waits to be written stays bounded: input is held while the port lags behind.
    connect(m_input.get(), &ConsoleInput::bytesForChip, this, [this](const QByteArray& bytes) {
        // The limit is 64 * 1024 = 65536 bytes. With 65000 unwritten, a block of 600 makes 65600
        // and holds the input; once 100 are written, 65500 remain and reading goes on. The check
        // comes after the request, so the count can pass the limit by one block.
        m_unwritten += bytes.size();
        m_worker.requestWrite(bytes);
        m_input->setHeld(m_unwritten >= kMaxUnwritten);
    });
    connect(&m_worker, &SerialWorker::writeServed, this, [this](qint64 bytes) {
        m_unwritten -= bytes;
        // The worker can still report writes after the input is gone, either refused at its start
        // or dropped at the end.
        if (m_input)
            m_input->setHeld(m_unwritten >= kMaxUnwritten);
    });
    connect(m_input.get(), &ConsoleInput::quitRequested, this, [this] { end(0); });
    QString reason;
    // Without input the session goes on showing the console; only typing is lost.
    if (!m_input->start(&reason)) {
        printNote(QStringLiteral("--- %1 ---").arg(reason));
        m_input.reset();
    }
}

// Polled, not watched: a device node, a pty or a link to one all show up the same way. A port
// on another machine is always there: its server answers or the open says why not.
void MonitorSession::lookForPort() {
    if (!PortName::looksLikeUrl(m_settings.port) &&
        !QFileInfo::exists(PortOptions::pathOf(m_settings.port)))
        return;
    // Polling rests while an open is under way, so requests do not pile up. If the open fails,
    // onFailed starts it again.
    m_portPoll.stop();
    m_worker.requestOpen(m_settings.port, m_settings.baud);
}

void MonitorSession::onResetPulse(const QString& error) {
    // The pulse is asked for once, so the connection goes with its first answer. A failed reset is
    // only a warning and the console stays open.
    disconnect(&m_worker, &SerialWorker::resetPulseFinished, this, &MonitorSession::onResetPulse);
    if (!error.isEmpty())
        printNote(QStringLiteral("--- Warning: could not reset the chip: %1 ---").arg(error));
}

void MonitorSession::timeUp() {
    // Running out of time is a normal end, unless --until's text is still awaited: then it is a
    // failure. The limit is kept in milliseconds, so 2500 is shown as 2.5 s.
    if (!m_until.isActive())
        return end(0);
    printNote(QStringLiteral("--- '%1' not seen within %2 s ---")
                  .arg(m_until.text())
                  .arg(double(m_settings.console.exitAfter->count()) / 1000));
    end(1);
}

void MonitorSession::outputFailed() {
    printNote(QStringLiteral("--- %1; monitor ended ---").arg(m_output.error()));
    end(1);
}

void MonitorSession::end(int exitCode) {
    if (m_done)
        return;
    // Set before the shutdown, so that a further end or a late worker signal finds the session
    // done and `finished` is emitted once. The input goes before the worker is stopped, which
    // gives the terminal its own mode back first.
    m_done = true;
    m_output.flush();
    m_input.reset();
    m_worker.stop();
    emit finished(exitCode);
}
