#include "runs/FlashMonitorSession.h"

#include "options/CommandLine.h"

namespace {
FlashSettings keepingConsole(FlashSettings settings) {
    settings.keepConsole = true;
    return settings;
}
} // namespace

FlashMonitorSession::FlashMonitorSession(const QString& port, FlashSettings flash,
                                         MonitorSession::Settings monitor, QObject* parent)
    : QObject(parent)
    , m_flash(port, keepingConsole(std::move(flash)))
    , m_view()
    , m_monitor(std::move(monitor), m_flash.worker()) {
    m_view.watch(m_flash);
    connect(&m_flash, &BoardRun::transferEnded, this,
            [this](bool success) { m_flashed = success; });
    connect(&m_flash, &BoardRun::finished, this, &FlashMonitorSession::onFlashFinished);
    connect(&m_monitor, &MonitorSession::finished, this,
            [this](int exitCode) { emit finished(m_traceLost && exitCode == 0 ? 1 : exitCode); });
}

bool FlashMonitorSession::start() {
    if (!m_monitor.start())
        return false;
    m_flash.start();
    return true;
}

// Before the image is written, Ctrl-C cancels the flash; afterwards it ends the monitor.
void FlashMonitorSession::interrupt(int exitStatus) {
    if (m_flashed) {
        m_monitor.interrupt(exitStatus);
        return;
    }
    m_interruptStatus = exitStatus;
    m_view.interrupted();
    m_flash.interrupt();
}

// A successful flash leaves the rest to the monitor, which has been showing the console since
// the image was written.
void FlashMonitorSession::onFlashFinished() {
    m_view.summarize({m_flash.report()});
    if (!m_flash.report().lostTrace.isEmpty()) {
        CommandLine::printNote(m_flash.report().lostTrace);
        m_traceLost = true;
    }
    if (m_flash.report().outcome != BoardReport::Outcome::Success)
        emit finished(m_interruptStatus != 0 ? m_interruptStatus : 1);
}
