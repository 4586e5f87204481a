/*
 * Ends a PostgreSQL call that waits too long for its server. A Timing object arms the guard for
 * its lifetime; a background thread sleeps until the deadline and then shuts the connection's
 * socket, which makes the blocked call return with an error. The mutex covers the state shared by
 * the thread and the callers.
 */
#include "records/StatementGuard.h"

#include "values/Failure.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <sys/socket.h>
#endif

namespace {
// The PostgreSQL driver's handle is the client library's connection; the library is loaded
// with the driver, so its socket is asked for by name rather than linked against.
int socketOf(const QSqlDatabase& db) {
#ifdef Q_OS_UNIX
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type as the compiler sees it, the struct behind the library's typedef.
    const char* type = handle.isValid() ? handle.typeName() : "";
    // The type is checked before the cast below, since another driver's handle is a different
    // pointer. The -1 means there is no socket to shut.
    if (qstrcmp(type, "pg_conn*") != 0 && qstrcmp(type, "PGconn*") != 0)
        return -1;
    void* connection = *static_cast<void* const*>(handle.constData());
    // RTLD_NOLOAD finds the library only if it is already in the process, so the function asked
    // for belongs to the copy that made the connection.
    void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (!connection || !library)
        return -1;
    using SocketOf = int (*)(const void*);
    const auto pqSocket = reinterpret_cast<SocketOf>(::dlsym(library, "PQsocket"));
    const int socket = pqSocket ? pqSocket(connection) : -1;
    ::dlclose(library);
    return socket;
#else
    Q_UNUSED(db);
    return -1;
#endif
}
} // namespace

StatementGuard::StatementGuard(std::chrono::milliseconds limit)
    : m_limit(limit)
    , m_armedLimit(limit)
    , m_thread([this] { run(); }) {}

StatementGuard::~StatementGuard() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so the thread cannot miss it between testing the flag and falling
        // asleep.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void StatementGuard::watch(const QSqlDatabase& db) {
    const int socket = socketOf(db);
    const std::lock_guard lock(m_mutex);
    m_socket = socket;
}

// To be called before the connection closes: the system may give the same descriptor number to
// something else, which a late cut would then shut.
void StatementGuard::forget() {
    const std::lock_guard lock(m_mutex);
    m_socket = -1;
}

// Cuts a running statement at once. With none running, the flag makes the next arm() throw
// instead.
void StatementGuard::abandon() {
    {
        const std::lock_guard lock(m_mutex);
        m_abandoned = true;
        if (m_armed)
            cut();
    }
    m_wake.notify_all();
}

bool StatementGuard::isAbandoned() const {
    const std::lock_guard lock(m_mutex);
    return m_abandoned;
}

QString StatementGuard::cutReason() const {
    // isAbandoned() takes the mutex itself, so it is asked before the lock below is held.
    if (isAbandoned())
        return QStringLiteral("the run was stopped before the ledger answered");
    const std::lock_guard lock(m_mutex);
    return QStringLiteral("no answer within %1 s").arg(double(m_armedLimit.count()) / 1000);
}

void StatementGuard::arm(std::chrono::milliseconds limit) {
    // Thrown from Timing's constructor, this leaves nothing armed, which matters because that
    // object's destructor will not run.
    if (isAbandoned())
        throw Failure(cutReason());
    {
        const std::lock_guard lock(m_mutex);
        m_armed = true;
        m_cut = false;
        m_armedLimit = limit;
        m_deadline = std::chrono::steady_clock::now() + limit;
    }
    // Wakes the thread, which may be sleeping without a deadline, so that it picks up the new one.
    m_wake.notify_all();
}

void StatementGuard::disarm() {
    const std::lock_guard lock(m_mutex);
    m_armed = false;
}

void StatementGuard::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // After a cut the thread waits for the next arm(); otherwise the deadline already passed
        // would make it loop without rest.
        if (!m_armed || m_cut) {
            // The mutex is free during the wait, so the statement may have ended or a new deadline
            // been set meanwhile; both are tested again before cutting.
            m_wake.wait(lock);
        } else if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
                   std::chrono::steady_clock::now() >= m_deadline) {
            cut();
        }
    }
}

// The caller holds the mutex. Without a socket only the flag is set, and the statement runs on.
void StatementGuard::cut() {
    m_cut = true;
#ifdef Q_OS_UNIX
    // Shut, not closed: the client library still owns the descriptor and closes it itself.
    if (m_socket >= 0)
        ::shutdown(m_socket, SHUT_RDWR);
#endif
}

// A null guard is allowed and makes the object do nothing. Without a limit of its own the
// statement gets the guard's default.
StatementGuard::Timing::Timing(StatementGuard* guard,
                               std::optional<std::chrono::milliseconds> limit)
    : m_guard(guard) {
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
    return m_guard->m_cut;
}
