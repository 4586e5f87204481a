#pragma once

#include "Procedure.h"

#include <QDateTime>
#include <QDeadlineTimer>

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
