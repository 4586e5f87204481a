#include "ledger/PendingAnswer.h"

void PendingAnswer::give(std::optional<bool> answer) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        m_done = true;
        m_answer = answer;
    }
    m_given.notify_all();
}

bool PendingAnswer::awaited() const {
    const std::lock_guard lock(m_mutex);
    return !m_done;
}

std::optional<bool> PendingAnswer::waitFor(const StopSignal& stop) {
    std::unique_lock lock(m_mutex);
    while (!m_done && !stop.raised())
        m_given.wait_for(lock, kStopLook);
    // A stopped asker is gone: an answer coming later is not wanted.
    m_done = true;
    return m_answer;
}
