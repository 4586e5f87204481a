#include "production/RemoteBoardWatch.h"

#include "link/BootloaderLink.h"

using namespace std::chrono_literals;

namespace {
// A server that is away is asked again this often.
constexpr auto kRetry = 2s;
} // namespace

RemoteBoardWatch::RemoteBoardWatch(QString port, std::chrono::milliseconds quiet, QObject* parent)
    : QObject(parent)
    , m_port(std::move(port)) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quiet);
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetry);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_phase = Phase::Armed; });
    connect(&m_retry, &QTimer::timeout, this,
            [this] { m_worker.requestOpen(m_port, BootloaderLink::SyncBaud); });
    m_worker.showConsoleIn(this, &RemoteBoardWatch::onBytes);
    connect(&m_worker, &SerialWorker::stateChanged, this,
            [this](Worker::State state) { onState(state); });
}

RemoteBoardWatch::~RemoteBoardWatch() {
    m_worker.stop();
}

void RemoteBoardWatch::listen(bool afterBoard) {
    m_ready = {};
    m_phase = afterBoard ? Phase::Quieting : Phase::Armed;
    if (afterBoard)
        m_quiet.start();
    m_worker.requestOpen(m_port, BootloaderLink::SyncBaud);
}

void RemoteBoardWatch::stop() {
    m_phase = Phase::Idle;
    m_quiet.stop();
    m_retry.stop();
    m_worker.requestClose();
}

// Any byte while quieting is the last board still there; once armed, the ready signal is a
// new one.
void RemoteBoardWatch::onBytes(const QByteArray& bytes) {
    if (m_phase == Phase::Quieting) {
        m_quiet.start();
        return;
    }
    if (m_phase != Phase::Armed)
        return;
    for (const char byte : bytes) {
        if (m_ready.feed(byte)) {
            m_phase = Phase::Handing;
            m_worker.requestClose();
            return;
        }
    }
}

// A line lost while waiting for quiet is the board gone too (its server lost the device).
void RemoteBoardWatch::onState(Worker::State state) {
    if (state == Worker::State::Failed && m_phase == Phase::Quieting) {
        m_quiet.stop();
        m_phase = Phase::Armed;
    }
    if (state == Worker::State::Failed && m_phase == Phase::Armed)
        m_retry.start();
    if (state != Worker::State::Closed || m_phase != Phase::Handing)
        return;
    m_phase = Phase::Idle;
    emit boardArrived(m_port);
}
