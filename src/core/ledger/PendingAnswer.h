#pragma once

#include "link/StopSignal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// A board's yes-or-no question to the ledger, answered on the keeper's thread and waited for on
// the board's. The board waits only while its run goes on: a stop, or the keeper giving up,
// leaves the answer not known.
class PendingAnswer {
public:
    // How often a waiting board looks at its stop signal, which wakes no one by itself.
    static constexpr std::chrono::milliseconds kStopLook{10};

    // The first answer counts; nullopt: not known.
    void give(std::optional<bool> answer);
    // Whether someone still waits for the answer: none given, the asker not gone.
    bool awaited() const;
    // Until the answer is given or `stop` raised; nullopt when not known.
    std::optional<bool> waitFor(const StopSignal& stop);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_given;
    bool m_done = false;
    std::optional<bool> m_answer;
};
