#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <chrono>

// The limits of the waits on the chip. The window counts whole seconds of the wall clock; a
// script asks for real seconds on a monotonic clock.
struct ProcedureLimits {
    std::chrono::seconds syncTimeout{60};  // first wait for the bootloader
    std::chrono::seconds readyTimeout{60}; // wait for it again after the speed switch
    std::chrono::seconds resetTimeout{60}; // wait for the chip to restart into the bootloader
    std::chrono::seconds eraseTimeout{15}; // each erase, flash or secure-boot
    bool wholeSeconds = true;
};

// The end of a wait on the chip, counted as the limits ask.
class WaitLimit {
public:
    WaitLimit(std::chrono::seconds limit, bool wholeSeconds)
        : m_wholeSecondEnd(wholeSeconds ? QDateTime::currentSecsSinceEpoch() + limit.count() : 0)
        , m_deadline(wholeSeconds ? QDeadlineTimer::Forever : QDeadlineTimer(limit)) {}

    bool passed() const {
        return m_wholeSecondEnd > 0 ? QDateTime::currentSecsSinceEpoch() >= m_wholeSecondEnd
                                    : m_deadline.hasExpired();
    }

private:
    qint64 m_wholeSecondEnd;
    QDeadlineTimer m_deadline;
};
