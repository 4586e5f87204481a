#pragma once

#include "SerialLine.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The thread that restarts the chip: on the command "RST" it pulses RTS (high, then low) on the
// worker's current port and writes "EXIT"; between commands it sleeps until asked. It never
// calls the port object itself: the line hands each change to its owning thread. A failing
// port never ends the thread.
class EscapeResetThread {
public:
    using PortSource = std::function<std::shared_ptr<SerialLine>()>;
    using PulseDone = std::function<void(const QString& error)>;

    EscapeResetThread(PortSource currentPort, PulseDone pulseDone,
                      std::chrono::milliseconds halfPulse = std::chrono::milliseconds(150));
    ~EscapeResetThread();
    EscapeResetThread(const EscapeResetThread&) = delete;
    EscapeResetThread& operator=(const EscapeResetThread&) = delete;

    void setCommand(const QString& command);
    QString command() const;
    void stop();

private:
    void run();
    void hard_reset_target();

    PortSource m_currentPort;
    PulseDone m_pulseDone;
    const std::chrono::milliseconds m_halfPulse;
    mutable std::mutex m_mutex;
    std::condition_variable m_asked;
    QString m_sendEsc;
    bool m_stop = false;
    std::thread m_thread;
};
