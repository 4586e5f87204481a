#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

// Measures the longest gap between ticks of a fast timer: how long the event loop was busy.
class StallMeter {
public:
    explicit StallMeter(std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(interval);
        reset();
    }
    void reset() {
        m_since.start();
        m_clock.start();
        m_longest = 0;
        m_longestEndMs = 0;
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed()); }
    // When the longest stall ended, counted from the last reset.
    qint64 longestEndMs() const { return m_longestEndMs; }

private:
    void tick() {
        const qint64 gap = m_clock.restart();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestEndMs = m_since.elapsed();
        }
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_longestEndMs = 0;
};
