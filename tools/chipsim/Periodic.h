#pragma once

#include <chrono>

// A deadline that repeats every interval on a running clock, so a rate holds however late the
// program wakes; after a long stall it starts afresh instead of firing a burst.
class Periodic {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    void start(TimePoint first, std::chrono::milliseconds interval) {
        m_next = first;
        m_interval = interval;
        m_running = true;
    }
    void stop() { m_running = false; }
    bool due(TimePoint now) {
        if (!m_running || now < m_next)
            return false;
        m_next += m_interval;
        if (m_next < now)
            m_next = now + m_interval;
        return true;
    }
    TimePoint next() const { return m_running ? m_next : TimePoint::max(); }

private:
    TimePoint m_next{};
    std::chrono::milliseconds m_interval{0};
    bool m_running = false;
};
