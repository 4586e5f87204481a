/*
 * Ends pauses early on a stop: the flag changes under the mutex, so no pause misses the
 * notification.
 */
#include "link/StopSignal.h"

void StopSignal::raise() {
    {
        std::lock_guard lock(m_mutex);
        m_raised = true;
    }
    m_wake.notify_all();
}

void StopSignal::pauseFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, duration, [this] { return m_raised.load(); });
}
