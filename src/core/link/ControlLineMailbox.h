#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// Hands a control-line change (RTS) from any thread to the thread that owns the port and
// waits for its outcome, so that only the owner ever calls into the port object. One thread
// posts at a time.
class ControlLineMailbox {
public:
    // Caller side: blocks until the owner has carried out the change or `timeout` passed, after
    // `rouseOwner` was called with the request in place. Returns the error text, empty on success.
    QString post(bool high, std::chrono::milliseconds timeout,
                 const std::function<void()>& rouseOwner);

    // Owner side: carries out a pending change with `apply`, which returns an error text.
    void serve(const std::function<QString(bool)>& apply);
    // Owner side: answers a pending change with `reason` (the port closed under it).
    void refuse(const QString& reason);

private:
    void answer(const QString& result);

    std::mutex m_mutex;
    std::condition_variable m_done;
    std::optional<bool> m_request;
    std::optional<QString> m_result;
};
