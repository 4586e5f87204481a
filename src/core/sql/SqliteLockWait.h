#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class QSqlDatabase;

// How long an SQLite connection waits for a lock that another process holds: up to a limit,
// and no longer once stopped. SQLite's own busy timeout sleeps on whatever happens, so a locked
// ledger would hold Ctrl-C for its whole length. Thread-safe; outlives the connections it
// watches.
class SqliteLockWait {
public:
    static constexpr std::chrono::milliseconds kLimit{10000};

    explicit SqliteLockWait(std::chrono::milliseconds limit = kLimit);
    SqliteLockWait(const SqliteLockWait&) = delete;
    SqliteLockWait& operator=(const SqliteLockWait&) = delete;

    // That connection's waits for a lock go through this one from now on; nothing for another
    // database, or where SQLite's library cannot be reached (its busy timeout then stays).
    void watch(const QSqlDatabase& db);
    // Every wait ends now, and a later one at once.
    void stop();

private:
    static int onBusy(void* self, int tries);
    // Whether to try again, after a short wait.
    bool waitOnce(int tries);

    const std::chrono::milliseconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
};
