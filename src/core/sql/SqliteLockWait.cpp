/*
 * Replaces SQLite's busy handling with a wait that can be interrupted. SQLite calls onBusy() while
 * a lock is held elsewhere; waitOnce() sleeps one step on m_wake, and stop() wakes it from another
 * thread.
 */
#include "sql/SqliteLockWait.h"

#include "sql/ClientLibrary.h"

#include <QSqlDatabase>

namespace {
constexpr std::chrono::milliseconds kStep{10};
} // namespace

SqliteLockWait::SqliteLockWait(std::chrono::milliseconds limit)
    : m_limit(limit) {}

void SqliteLockWait::watch(const QSqlDatabase& db) {
    void* connection = ClientLibrary::connectionOf(db, {"sqlite3*"});
    using BusyHandler = int (*)(void*, int (*)(void*, int), void*);
    const auto setHandler = reinterpret_cast<BusyHandler>(
        ClientLibrary::function("libsqlite3.so.0", "sqlite3_busy_handler"));
    if (connection && setHandler)
        setHandler(connection, &SqliteLockWait::onBusy, this);
}

void SqliteLockWait::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
}

int SqliteLockWait::onBusy(void* self, int tries) {
    return static_cast<SqliteLockWait*>(self)->waitOnce(tries) ? 1 : 0;
}

bool SqliteLockWait::waitOnce(int tries) {
    std::unique_lock lock(m_mutex);
    // `tries` counts the earlier calls for the same lock: with a limit of 10000 ms and steps of 10
    // ms, tries 0 to 999 wait and 1000 gives up.
    if (m_stopped || tries * kStep >= m_limit)
        return false;
    return !m_wake.wait_for(lock, kStep, [this] { return m_stopped; });
}
