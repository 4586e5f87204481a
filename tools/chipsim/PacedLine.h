#pragma once

#include "UartClock.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <deque>
#include <signal.h>
#include <vector>

// The chip's end of the serial line: the master of a pseudo-terminal, paced like a UART at the
// current speed when asked, that notices the host opening and closing the slave. Output meant
// for a host that is not there is dropped.
class PacedLine {
public:
    using TimePoint = UartClock::TimePoint;
    struct Byte {
        quint8 value;
        TimePoint at; // when its reception ended
    };
    enum class HostChange { Opened, Closed };

    PacedLine() = default;
    ~PacedLine();
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    bool open(QString* error);
    void close();
    QString slavePath() const { return m_slavePath; }

    // Speed 0 turns pacing off.
    void setBaud(quint32 baud);
    void send(const QByteArray& bytes, TimePoint notBefore);
    bool sendIdle() const { return m_tx.empty(); }
    bool hostHasReadAll() const;

    // Sleeps until `deadline`, input, a host change or a signal that `mask` lets through.
    void wait(TimePoint deadline, const sigset_t* mask);
    std::vector<HostChange> takeHostChanges();
    // The input bytes whose reception ended by `until`.
    std::vector<Byte> takeInput(TimePoint until);
    void flush(TimePoint now);
    // When queued input or output next needs attention, or TimePoint::max().
    TimePoint nextDeadline() const;

private:
    struct Chunk {
        QByteArray bytes;
        TimePoint notBefore;
    };

    bool hostPresent() const { return m_hostOpens > 0; }
    void readMaster(TimePoint now);
    void readHostChanges();
    void hostArrived();
    void hostLeft();
    void discardUnread();
    // Finishing times of up to `limit` queued output bytes that finish by `until`; their
    // values go to `bytes` when given.
    std::vector<TimePoint> schedule(TimePoint until, qsizetype limit, QByteArray* bytes) const;
    void dropSent(qsizetype count);

    int m_master = -1;
    int m_slave = -1;
    int m_watch = -1;
    QString m_slavePath;
    int m_hostOpens = 0;
    bool m_txBlocked = false;
    UartClock m_rxClock;
    UartClock m_txClock;
    std::deque<Byte> m_rx;
    std::deque<Chunk> m_tx;
    qsizetype m_txOffset = 0; // bytes of m_tx.front() already written
    std::vector<HostChange> m_changes;
};
