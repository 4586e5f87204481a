/*
 * Passes one RTS change and its answer between two threads through two optionals under one mutex.
 * The caller stores the request and sleeps; the owner takes it out, which leaves nothing to carry
 * out twice, and wakes the caller through answer().
 */
#include "link/ControlLineMailbox.h"

QString ControlLineMailbox::post(bool high, std::chrono::milliseconds timeout,
                                 const std::function<void()>& rouseOwner) {
    std::unique_lock lock(m_mutex);
    m_request = high;
    m_result.reset();
    // Runs with the mutex held, so it may only signal the owner: calling serve() or refuse() from
    // it would deadlock.
    if (rouseOwner)
        rouseOwner();
    if (m_done.wait_for(lock, timeout, [this] { return m_result.has_value(); }))
        return *std::exchange(m_result, std::nullopt);
    m_request.reset();
    return QStringLiteral("the port did not carry out the RTS change in time");
}

void ControlLineMailbox::serve(const std::function<QString(bool)>& apply) {
    std::optional<bool> request;
    {
        std::lock_guard lock(m_mutex);
        request = std::exchange(m_request, std::nullopt);
    }
    if (request)
        answer(apply(*request));
}

void ControlLineMailbox::refuse(const QString& reason) {
    {
        std::lock_guard lock(m_mutex);
        if (!std::exchange(m_request, std::nullopt))
            return;
    }
    answer(reason);
}

void ControlLineMailbox::answer(const QString& result) {
    {
        std::lock_guard lock(m_mutex);
        m_result = result;
    }
    m_done.notify_all();
}
