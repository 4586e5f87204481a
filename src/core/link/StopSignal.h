#pragma once

#include <atomic>

// A stop request, raised from any thread and never lowered. It is the interrupt flag of the
// lines it stops: whoever raises it wakes them, and their waits and pauses end at once.
class StopSignal {
public:
    void raise() { m_raised = true; }
    bool raised() const { return m_raised.load(); }
    const std::atomic<bool>& flag() const { return m_raised; }

private:
    std::atomic<bool> m_raised{false};
};
