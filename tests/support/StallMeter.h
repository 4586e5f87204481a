#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <time.h>

// Measures the longest gap between ticks of a fast timer: how long the event loop was busy. On a
// loaded machine much of a gap can be the thread waiting for a core, so the meter also tells the
// thread's own processor time within the gaps.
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
        m_cpuAtTick = threadCpuMs();
        m_longest = 0;
        m_longestEndMs = 0;
        m_longestCpuMs = 0;
        m_busiestMs = 0;
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsed()); }
    // When the longest stall ended, counted from the last reset.
    qint64 longestEndMs() const { return m_longestEndMs; }
    // The thread's own work within the longest stall; the rest it was kept from running.
    double longestCpuMs() const { return m_longestCpuMs; }
    // The most work the thread did between two ticks.
    double busiestMs() const { return m_busiestMs; }

private:
    static double threadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    }
    void tick() {
        const qint64 gap = m_clock.restart();
        const double cpuNow = threadCpuMs();
        const double cpu = cpuNow - m_cpuAtTick;
        m_cpuAtTick = cpuNow;
        m_busiestMs = std::max(m_busiestMs, cpu);
        if (gap > m_longest) {
            m_longest = gap;
            m_longestEndMs = m_since.elapsed();
            m_longestCpuMs = cpu;
        }
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_longestEndMs = 0;
    double m_cpuAtTick = 0;
    double m_longestCpuMs = 0;
    double m_busiestMs = 0;
};
