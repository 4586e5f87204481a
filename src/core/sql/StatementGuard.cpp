/*
 * Puts a time limit on statements by shutting the connection's socket from a second thread, which
 * makes the blocked client call fail. A Timing object arms the guard for its lifetime, and run()
 * sleeps until the deadline or a wake-up. abandon() cuts the armed statement at once and makes
 * later arm() calls throw. The state both threads use is guarded by m_mutex.
 */
#include "sql/StatementGuard.h"

#include "sql/ClientLibrary.h"

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {
// The PostgreSQL driver's handle is the client library's connection. Qt names its type as the
// compiler sees it, the struct behind the library's typedef.
int socketOf(const QSqlDatabase& db) {
    const void* connection = ClientLibrary::connectionOf(db, {"pg_conn*", "PGconn*"});
    using SocketOf = int (*)(const void*);
    const auto pqSocket =
        reinterpret_cast<SocketOf>(ClientLibrary::function("libpq.so.5", "PQsocket"));
    // With -1, for another database or a library not loaded, a cut merely sets its flag.
    return connection && pqSocket ? pqSocket(connection) : -1;
}
} // namespace

// The thread starts at once, so the members run() uses must be declared ahead of m_thread.
StatementGuard::StatementGuard(std::chrono::milliseconds limit)
    : m_limit(limit)
    , m_armedLimit(limit)
    , m_thread([this] { run(); }) {}

StatementGuard::~StatementGuard() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Joined with the mutex free, as run() needs it to wake up and see m_stopping.
    m_thread.join();
}

void StatementGuard::watch(const QSqlDatabase& db) {
    const int socket = socketOf(db);
    const std::lock_guard lock(m_mutex);
    m_socket = socket;
}

void StatementGuard::forget() {
    const std::lock_guard lock(m_mutex);
    m_socket = -1;
}

void StatementGuard::abandon() {
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        // With nothing armed the socket is left alone; the next arm() refuses instead.
        if (m_armed)
            cut();
    }
    m_wake.notify_all();
}

bool StatementGuard::isAbandoned() const {
    const std::lock_guard lock(m_mutex);
    return m_abandoned;
}

StatementCut StatementGuard::cutReason() const {
    // A stop takes precedence over a timeout. isAbandoned() locks m_mutex itself, so it is asked
    // before the lock below is taken.
    if (isAbandoned())
        return StatementCut::stopped();
    const std::lock_guard lock(m_mutex);
    return StatementCut::timedOut(m_armedLimit);
}

void StatementGuard::arm(std::chrono::milliseconds limit) {
    // Thrown out of Timing's constructor, so no destructor runs and nothing is left armed.
    if (isAbandoned())
        throw cutReason();
    {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
        m_cut = false;
        m_armedLimit = limit;
        m_deadline = std::chrono::steady_clock::now() + limit;
    }
    m_wake.notify_all();
}

// The thread is not woken: at the old deadline it finds m_armed false and goes back to sleep.
void StatementGuard::disarm() {
    const std::lock_guard lock(m_mutex);
    m_armed = false;
}

void StatementGuard::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // After a cut the deadline lies in the past, so waiting for it again would cut over and
        // over until disarm().
        if (!m_armed || m_cut) {
            m_wake.wait(lock);
        } else if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
                   std::chrono::steady_clock::now() >= m_deadline) {
            // Armed state and deadline were checked again after the wait, since another statement
            // with a later deadline may have been armed meanwhile.
            cut();
        }
    }
}

// The caller must hold m_mutex, as abandon() and run() do.
void StatementGuard::cut() {
    m_cut = true;
#ifdef Q_OS_UNIX
    // Shut, not closed: the client library still owns the descriptor and closes it itself.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
#endif
}

StatementGuard::Timing::Timing(StatementGuard* guard,
                               std::optional<std::chrono::milliseconds> limit)
    : m_guard(guard) {
    // Without a limit of its own the statement gets the guard's. With a null guard the whole
    // Timing does nothing.
    if (m_guard)
        m_guard->arm(limit.value_or(m_guard->m_limit));
}

StatementGuard::Timing::~Timing() {
    if (m_guard)
        m_guard->disarm();
}

bool StatementGuard::Timing::wasCut() const {
    if (!m_guard)
        return false;
    const std::lock_guard lock(m_guard->m_mutex);
    // The flag survives disarm() and is cleared by the next arm().
    return m_guard->m_cut;
}
