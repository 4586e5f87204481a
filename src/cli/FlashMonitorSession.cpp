#include "FlashMonitorSession.h"

namespace {
FlashSession::Settings keepingConsole(FlashSession::Settings settings) {
    settings.keepConsole = true;
    return settings;
}
} // namespace

FlashMonitorSession::FlashMonitorSession(FlashSession::Settings flash,
                                         MonitorSession::Settings monitor, QObject* parent)
    : QObject(parent)
    , m_flash(keepingConsole(std::move(flash)))
    , m_monitor(std::move(monitor), m_flash.worker()) {
    connect(&m_flash, &FlashSession::finished, this, &FlashMonitorSession::onFlashFinished);
    connect(&m_monitor, &MonitorSession::finished, this, &FlashMonitorSession::finished);
    connect(&m_flash.worker(), &MyThread_Serial::downloadFinished, this,
            [this](Worker::Outcome outcome) { m_flashed = outcome == Worker::Outcome::Success; });
}

bool FlashMonitorSession::start() {
    if (!m_monitor.start())
        return false;
    m_flash.start();
    return true;
}

// Before the image is written, Ctrl-C cancels the flash; afterwards it ends the monitor.
void FlashMonitorSession::interrupt(int exitStatus) {
    if (m_flashed)
        m_monitor.interrupt(exitStatus);
    else
        m_flash.interrupt(exitStatus);
}

// A successful flash leaves the rest to the monitor, which has been showing the console since
// the image was written.
void FlashMonitorSession::onFlashFinished(int exitCode) {
    if (exitCode != 0)
        emit finished(exitCode);
}
