#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A stop request that ends every pause at once; raised from any thread, never lowered.
class StopSignal {
public:
    void raise();
    bool raised() const { return m_raised.load(); }
    const std::atomic<bool>& flag() const { return m_raised; }
    // Sleeps for `duration` unless the stop comes first.
    void pauseFor(std::chrono::milliseconds duration) const;

private:
    std::atomic<bool> m_raised{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
};
