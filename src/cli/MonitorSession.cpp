#include "MonitorSession.h"

#include <cstdio>

using namespace std::chrono_literals;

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
    connect(m_worker.get(), &MyThread_Serial::openCaptionRequested, this,
            &MonitorSession::onCaption);
    connect(m_worker.get(), &MyThread_Serial::texEdir, this, &printNote);
    connect(m_worker.get(), &MyThread_Serial::portBoxEnableRequested, this, [this] { end(1); });
    connect(&m_portCheck, &QTimer::timeout, this, &MonitorSession::checkPort);
}

MonitorSession::~MonitorSession() {
    m_worker->stop();
}

bool MonitorSession::start() {
    if (!m_log.fileName().isEmpty() && !m_log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        printNote(QStringLiteral("Cannot open the log file %1: %2")
                      .arg(m_log.fileName(), m_log.errorString()));
        return false;
    }
    m_worker->requestOpen(m_port, m_baud, QStringLiteral("2000000"), QString());
    return true;
}

void MonitorSession::interrupt() {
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
    m_worker->consoleTextShown();
}

void MonitorSession::onCaption(const QString& caption) {
    if (m_open || caption != QStringLiteral("关闭串口"))
        return;
    m_open = true;
    printNote(QStringLiteral("--- Monitoring %1 at %2 baud; Ctrl-C ends ---").arg(m_port, m_baud));
    m_portCheck.start(200ms);
}

// The worker leaves the console silently when a read fails (the port was pulled).
void MonitorSession::checkPort() {
    if (m_worker->state() != QStringLiteral("ERROR"))
        return;
    printNote(QStringLiteral("--- The serial port %1 failed; monitor ended ---").arg(m_port));
    end(1);
}

void MonitorSession::end(int exitCode) {
    if (m_done)
        return;
    m_done = true;
    m_portCheck.stop();
    m_worker->stop();
    emit finished(exitCode);
}
