#pragma once

#include <QtGlobal>
#include <algorithm>
#include <chrono>

// Gives each byte of one direction of a UART its finishing time: ten bit times at the current
// speed, one byte after another, never before the byte is available. The clock runs on from
// byte to byte, so a long transfer takes its full time however late the program wakes up.
class UartClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Speed 0 turns pacing off: every byte finishes the moment it is available.
    void setBaud(quint32 baud) {
        m_byteTime = baud ? std::chrono::nanoseconds(10'000'000'000LL / baud)
                          : std::chrono::nanoseconds::zero();
    }
    TimePoint finishOf(TimePoint available) const {
        return std::max(m_free, available) + m_byteTime;
    }
    void commit(TimePoint finish) { m_free = finish; }

private:
    std::chrono::nanoseconds m_byteTime{0};
    TimePoint m_free{};
};
