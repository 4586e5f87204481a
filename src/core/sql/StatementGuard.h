#pragma once

#include "sql/StatementCut.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class QSqlDatabase;

// Cuts short a ledger statement that outlasts its time limit, and on demand the one running and
// every later one, by shutting its connection's socket from a thread of its own: a server that
// stops answering leaves the client blocked in a read that no option of the client ends.
// Thread-safe.
class StatementGuard {
public:
    explicit StatementGuard(std::chrono::milliseconds limit);
    ~StatementGuard();
    StatementGuard(const StatementGuard&) = delete;
    StatementGuard& operator=(const StatementGuard&) = delete;

    std::chrono::milliseconds limit() const { return m_limit; }

    // The connection whose statements are watched from now on; none for a database without a
    // socket (SQLite).
    void watch(const QSqlDatabase& db);
    void forget();

    // Cuts the running statement now and refuses every later one.
    void abandon();
    bool isAbandoned() const;
    // Why a statement was cut or refused.
    StatementCut cutReason() const;

    // Held while one statement runs; throws StatementCut when the guard was abandoned.
    class Timing {
    public:
        // `limit`, when given, replaces the guard's own for this one piece of work.
        explicit Timing(StatementGuard* guard,
                        std::optional<std::chrono::milliseconds> limit = std::nullopt);
        ~Timing();
        Timing(const Timing&) = delete;
        Timing& operator=(const Timing&) = delete;

        // Whether the statement was cut, by its limit or by abandon().
        bool wasCut() const;

    private:
        StatementGuard* m_guard;
    };

private:
    void arm(std::chrono::milliseconds limit);
    void disarm();
    void run();
    void cut(); // with m_mutex held

    const std::chrono::milliseconds m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_socket = -1;
    bool m_armed = false;
    bool m_cut = false;
    bool m_abandoned = false;
    bool m_stopping = false;
    std::chrono::milliseconds m_armedLimit;
    std::chrono::steady_clock::time_point m_deadline;
    std::thread m_thread;
};
