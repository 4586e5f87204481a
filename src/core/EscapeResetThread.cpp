/*
 * Runs a thread that pulses RTS on request. setCommand() stores the command under the mutex and
 * wakes run(), which does the pulse through hard_reset_target() and then marks the command as
 * done. stop() ends the loop and joins the thread.
 */
#include "EscapeResetThread.h"

#include "Diagnostics.h"

using namespace std::chrono_literals;

namespace {
const QString kReset = QStringLiteral("RST");
const QString kDone = QStringLiteral("EXIT");
} // namespace

EscapeResetThread::EscapeResetThread(PortSource currentPort, PulseDone pulseDone,
                                     std::chrono::milliseconds halfPulse)
    : m_currentPort(std::move(currentPort))
    , m_pulseDone(std::move(pulseDone))
    , m_halfPulse(halfPulse)
    , m_thread([this] { run(); }) {}

EscapeResetThread::~EscapeResetThread() {
    stop();
}

// Waits for a pulse in progress to finish; a second call finds nothing to join.
void EscapeResetThread::stop() {
    {
        // Set under the mutex so that run() cannot miss the change between testing its condition
        // and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_asked.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void EscapeResetThread::setCommand(const QString& command) {
    {
        std::lock_guard lock(m_mutex);
        m_sendEsc = command;
    }
    m_asked.notify_all();
}

QString EscapeResetThread::command() const {
    std::lock_guard lock(m_mutex);
    return m_sendEsc;
}

void EscapeResetThread::run() {
    diagnostic(QStringLiteral("Start send ESC thread."));
    std::unique_lock lock(m_mutex);
    while (true) {
        m_asked.wait(lock, [this] { return m_stop || m_sendEsc == kReset; });
        if (m_stop)
            return;
        // Released for the pulse, so setCommand() and command() do not block through its sleeps
        // and the callback may use them.
        lock.unlock();
        hard_reset_target();
        lock.lock();
        m_sendEsc = kDone;
    }
}

void EscapeResetThread::hard_reset_target() {
    QString error;
    try {
        const std::shared_ptr<SerialLine> port = m_currentPort();
        if (!port)
            throw Failure(QStringLiteral("Cannot reset the chip: no serial port is open"));
        port->setRts(true);
        std::this_thread::sleep_for(m_halfPulse);
        port->setRts(false);
        std::this_thread::sleep_for(m_halfPulse);
    } catch (const Failure& failure) {
        error = failure.text();
        diagnostic(error);
    }
    // Called on this thread while the command still reads "RST"; an empty error means the pulse
    // went through.
    if (m_pulseDone)
        m_pulseDone(error);
}
