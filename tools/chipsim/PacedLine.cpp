#include "PacedLine.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using std::chrono::steady_clock;

constexpr qsizetype kMaxBatch = 64 * 1024;
constexpr qsizetype kWakeBatch = 64; // output bytes written per wake-up when pacing
constexpr std::chrono::seconds kLongestSleep{1};
// Timer wake-ups come late by tens of microseconds on a busy machine; the last stretch before
// a deadline is spent polling, so that paced answers leave on time.
constexpr std::chrono::microseconds kSpinWindow{200};

timespec timeLeft(PacedLine::TimePoint deadline) {
    const auto left = std::clamp<steady_clock::duration>(
        deadline - steady_clock::now(), steady_clock::duration::zero(), kLongestSleep);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {time_t(seconds.count()),
            long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
}

} // namespace

PacedLine::~PacedLine() {
    close();
}

bool PacedLine::open(QString* error) {
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &slave, name, &raw, nullptr) != 0) {
        *error = QStringLiteral("openpty failed: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        m_master = -1;
        return false;
    }
    // Our own slave descriptor stays open: it keeps the master from hanging up between host
    // opens and lets us discard what the host has not read.
    m_slave = slave;
    for (const int fd : {m_master, m_slave}) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // inotify counts every open and close by the host, even a close and reopen quicker than
    // any poll; our own open came before the watch.
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0 || inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE) < 0) {
        *error = QStringLiteral("cannot watch %1: %2")
                     .arg(m_slavePath, QString::fromLocal8Bit(strerror(errno)));
        close();
        return false;
    }
    return true;
}

void PacedLine::close() {
    for (int* fd : {&m_master, &m_slave, &m_watch}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    m_hostOpens = 0;
}

void PacedLine::setBaud(quint32 baud) {
    m_rxClock.setBaud(baud);
    m_txClock.setBaud(baud);
}

void PacedLine::send(const QByteArray& bytes, TimePoint notBefore) {
    if (hostPresent() && !bytes.isEmpty())
        m_tx.push_back({bytes, notBefore});
}

void PacedLine::wait(TimePoint deadline, const sigset_t* mask) {
    pollfd fds[2] = {{m_watch, POLLIN, 0}, {-1, 0, 0}};
    if (hostPresent())
        fds[1] = {m_master, short(POLLIN | (m_txBlocked ? POLLOUT : 0)), 0};
    const timespec timeout = timeLeft(deadline - kSpinWindow);
    if (ppoll(fds, 2, &timeout, mask) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        readHostChanges();
    if (fds[1].revents & POLLOUT)
        m_txBlocked = false;
    if (fds[1].revents & POLLIN)
        readMaster(steady_clock::now());
}

void PacedLine::readMaster(TimePoint now) {
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(m_master, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            const TimePoint finish = m_rxClock.finishOf(now);
            m_rxClock.commit(finish);
            m_rx.push_back({quint8(buffer[i]), finish});
        }
    }
}

void PacedLine::readHostChanges() {
    alignas(inotify_event) char buffer[4096];
    ssize_t count;
    while ((count = ::read(m_watch, buffer, sizeof buffer)) > 0) {
        for (const char* p = buffer; p < buffer + count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if ((event->mask & IN_OPEN) && m_hostOpens++ == 0)
                hostArrived();
            if ((event->mask & IN_CLOSE) && m_hostOpens > 0 && --m_hostOpens == 0)
                hostLeft();
            p += sizeof(inotify_event) + event->len;
        }
    }
}

void PacedLine::hostArrived() {
    discardUnread(); // bytes meant for a closed port never reach the next one
    m_changes.push_back(HostChange::Opened);
}

void PacedLine::hostLeft() {
    // A host that died holding the port exclusively would lock the next one out, as our own
    // descriptor keeps the terminal from being released.
    ioctl(m_slave, TIOCNXCL);
    m_changes.push_back(HostChange::Closed);
}

void PacedLine::discardUnread() {
    m_tx.clear();
    m_txOffset = 0;
    tcflush(m_slave, TCIFLUSH);
}

bool PacedLine::hostHasReadAll() const {
    int unread = 0;
    return m_tx.empty() && ioctl(m_slave, TIOCINQ, &unread) == 0 && unread == 0;
}

std::vector<PacedLine::HostChange> PacedLine::takeHostChanges() {
    std::vector<HostChange> changes;
    changes.swap(m_changes);
    return changes;
}

std::vector<PacedLine::Byte> PacedLine::takeInput(TimePoint until) {
    std::vector<Byte> bytes;
    while (!m_rx.empty() && m_rx.front().at <= until) {
        bytes.push_back(m_rx.front());
        m_rx.pop_front();
    }
    return bytes;
}

std::vector<PacedLine::TimePoint> PacedLine::schedule(TimePoint until, qsizetype limit,
                                                      QByteArray* bytes) const {
    UartClock clock = m_txClock;
    std::vector<TimePoint> finishes;
    qsizetype offset = m_txOffset;
    for (const Chunk& chunk : m_tx) {
        for (qsizetype i = offset; i < chunk.bytes.size(); ++i) {
            const TimePoint finish = clock.finishOf(chunk.notBefore);
            if (finish > until || qsizetype(finishes.size()) >= limit)
                return finishes;
            clock.commit(finish);
            finishes.push_back(finish);
            if (bytes)
                bytes->append(chunk.bytes[i]);
        }
        offset = 0;
    }
    return finishes;
}

void PacedLine::dropSent(qsizetype count) {
    while (count > 0) {
        const qsizetype inFront = m_tx.front().bytes.size() - m_txOffset;
        if (count < inFront) {
            m_txOffset += count;
            return;
        }
        count -= inFront;
        m_tx.pop_front();
        m_txOffset = 0;
    }
}

void PacedLine::flush(TimePoint now) {
    if (!hostPresent()) {
        m_tx.clear();
        m_txOffset = 0;
        return;
    }
    if (m_txBlocked)
        return;
    QByteArray batch;
    const std::vector<TimePoint> finishes = schedule(now, kMaxBatch, &batch);
    if (batch.isEmpty())
        return;
    const ssize_t written = ::write(m_master, batch.constData(), size_t(batch.size()));
    if (written < 0 && errno != EAGAIN) {
        dropSent(batch.size()); // the line is gone for now; like a UART, it does not wait
        return;
    }
    if (written < batch.size())
        m_txBlocked = true;
    if (written > 0) {
        m_txClock.commit(finishes[size_t(written) - 1]);
        dropSent(written);
    }
}

PacedLine::TimePoint PacedLine::nextDeadline() const {
    // Input is handed over in bursts, each byte stamped with its own time, so one wake-up
    // serves a whole block; output is written in small batches for the same reason.
    const TimePoint input = m_rx.empty() ? TimePoint::max() : m_rx.back().at;
    if (m_txBlocked)
        return input;
    const std::vector<TimePoint> output = schedule(TimePoint::max(), kWakeBatch, nullptr);
    return output.empty() ? input : std::min(input, output.back());
}
