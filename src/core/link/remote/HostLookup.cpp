/*
 * Runs the blocking getaddrinfo() on a detached thread while the constructor waits for the result
 * in short steps. Both sides meet in a shared Pending, guarded by its mutex until `finished` is
 * set. Once the constructor returns, the result no longer changes and addresses() reads it without
 * the lock.
 */
#include "link/remote/HostLookup.h"

#include "values/Failure.h"

#include <QByteArray>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
// How soon an interrupt ends the wait for the name service.
constexpr auto kInterruptPoll = std::chrono::milliseconds(50);
} // namespace

// The last owner, thread or HostLookup, frees the address list, so pointers from addresses() must
// not outlive the HostLookup.
struct HostLookup::Pending {
    ~Pending() {
        if (addresses)
            ::freeaddrinfo(addresses);
    }

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int error = 0;
    addrinfo* addresses = nullptr;
};

HostLookup::HostLookup(const PortName& where, std::chrono::milliseconds timeout,
                       const std::atomic<bool>* interrupt)
    : m_pending(std::make_shared<Pending>()) {
    // The thread keeps its own share: a lookup given up on frees itself when it ends.
    std::thread([pending = m_pending, name = where.host().toUtf8(),
                 service = QByteArray::number(where.tcpPort())] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* addresses = nullptr;
        const int error = ::getaddrinfo(name.constData(), service.constData(), &hints, &addresses);
        // Taken only after the lookup, so a slow resolver never holds the mutex the waiting
        // constructor needs.
        const std::lock_guard lock(pending->mutex);
        pending->error = error;
        pending->addresses = addresses;
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_pending->mutex);
    // `finished` is tested first, so an answer that is already there wins over an interrupt or a
    // passed deadline.
    while (!m_pending->finished) {
        if (interrupt && interrupt->load())
            throw Failure(QStringLiteral("looking up %1 was interrupted").arg(where.endpoint()));
        if (std::chrono::steady_clock::now() >= deadline)
            throw Failure(QStringLiteral("cannot find host %1: no answer from the name service "
                                         "within %2 ms")
                              .arg(where.endpoint())
                              .arg(timeout.count()));
        // Releases the mutex while it sleeps, which lets the thread store its result. The deadline
        // is checked between these waits, so it can be overrun by about one of them.
        m_pending->done.wait_for(lock, kInterruptPoll);
    }
    if (m_pending->error != 0 || !m_pending->addresses)
        throw Failure(
            QStringLiteral("cannot find host %1: %2")
                .arg(where.endpoint(), QString::fromLocal8Bit(::gai_strerror(m_pending->error))));
}

HostLookup::~HostLookup() = default;

const addrinfo* HostLookup::addresses() const {
    return m_pending->addresses;
}
