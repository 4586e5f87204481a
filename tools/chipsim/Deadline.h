#pragma once

#include <chrono>
#include <optional>

// A moment that comes once: due at or after it, then disarmed.
class Deadline {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    void start(TimePoint at) { m_at = at; }
    void stop() { m_at.reset(); }
    bool armed() const { return m_at.has_value(); }
    bool due(TimePoint now) {
        if (!m_at || now < *m_at)
            return false;
        m_at.reset();
        return true;
    }
    TimePoint next() const { return m_at.value_or(TimePoint::max()); }

private:
    std::optional<TimePoint> m_at;
};
