/*
 * Copies the console text of a serial port to standard output and, if a path was given, to a log
 * file. Its own notes go to standard error, which keeps standard output to the console text alone.
 * start() opens the log and then asks the worker for the port; the session ends through end(),
 * with 0 on an interrupt and 1 when the port fails.
 */
#include "MonitorSession.h"

#include <cstdio>

namespace {
void printNote(const QString& text) {
    std::fputs(qPrintable(text.trimmed() + QLatin1Char('\n')), stderr);
}
} // namespace

MonitorSession::MonitorSession(QString port, QString baud, QString logPath, QObject* parent)
    : QObject(parent)
    , m_port(std::move(port))
    , m_baud(std::move(baud))
    , m_log(logPath)
    , m_worker(std::make_unique<MyThread_Serial>()) {
    connect(m_worker.get(), &MyThread_Serial::consoleText, this, &MonitorSession::onConsoleText);
    connect(m_worker.get(), &MyThread_Serial::stateChanged, this, &MonitorSession::onState);
}

MonitorSession::~MonitorSession() {
    m_worker->stop();
}

bool MonitorSession::start() {
    // An empty path means no log. The log is opened before the port is requested, so a bad path
    // leaves the chip alone.
    if (!m_log.fileName().isEmpty() && !m_log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        printNote(QStringLiteral("Cannot open the log file %1: %2")
                      .arg(m_log.fileName(), m_log.errorString()));
        return false;
    }
    // The last two arguments are the upgrade speed and the gain text, as in FlashSession::start().
    // No download is requested here.
    m_worker->requestOpen(m_port, m_baud, QStringLiteral("2000000"), QString());
    return true;
}

// Ending the monitor is what the user asked for, by either signal.
void MonitorSession::interrupt(int) {
    end(0);
}

void MonitorSession::onConsoleText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    if (m_log.isOpen()) {
        m_log.write(bytes);
        m_log.flush();
    }
    // Acknowledged last, after the batch has been written out.
    m_worker->consoleTextShown();
}

void MonitorSession::onState(Worker::State state, const QString& reason) {
    // m_open keeps the banner to the first opening. It also separates the two failures below: a
    // port that never opened prints just the reason, one lost later prints that the monitor ended.
    if (state == Worker::State::Open && !m_open) {
        m_open = true;
        printNote(
            QStringLiteral("--- Monitoring %1 at %2 baud; Ctrl-C ends ---").arg(m_port, m_baud));
    } else if (state == Worker::State::Failed) {
        printNote(m_open ? QStringLiteral("--- %1; monitor ended ---").arg(reason) : reason);
        end(1);
    }
}

void MonitorSession::end(int exitCode) {
    // m_done is never cleared, so finished() is emitted at most once, even if stopping the worker
    // brings another failure.
    if (m_done)
        return;
    m_done = true;
    m_worker->stop();
    emit finished(exitCode);
}
