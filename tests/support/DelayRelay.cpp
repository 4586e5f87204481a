/*
 * Accepts a loopback client, connects it to the target port and passes bytes both ways, each chunk
 * delayed by the same hold. The constructor opens the listener and starts the thread; serve()
 * takes clients in turn, and relay() stamps what it reads with a due time, queues it by direction
 * and lets sendDue() write it. The byte the destructor puts in the stop pipe is never read, so it
 * ends the poll in relay() and then the one in serve(). The counters are atomic because other
 * threads may read them while the relay runs.
 */
#include "DelayRelay.h"

#include <arpa/inet.h>
#include <cstdint>
#include <ctime>
#include <deque>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// A chunk and the time it may leave. The hold is the same for all, so each queue is in order of
// due time and its front is the next to go.
struct Held {
    Clock::time_point due;
    std::string bytes;
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    return address;
}

void noDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Writes what is due and adds up how late it left; false when the peer is gone.
bool sendDue(std::deque<Held>& queue, int to, std::atomic<long long>& chunks,
             std::atomic<long long>& lateMicroseconds) {
    while (!queue.empty() && queue.front().due <= Clock::now()) {
        const std::string& bytes = queue.front().bytes;
        // MSG_NOSIGNAL turns a closed peer into an error here; otherwise SIGPIPE could end the
        // whole test process. A short write counts as a lost peer too.
        if (::send(to, bytes.data(), bytes.size(), MSG_NOSIGNAL) != ssize_t(bytes.size()))
            return false;
        // Measured after the send and before pop_front(), which would destroy the chunk that `due`
        // is read from.
        lateMicroseconds +=
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - queue.front().due)
                .count();
        ++chunks;
        queue.pop_front();
    }
    return true;
}

// How long until the first held chunk is due, for ppoll(); null when nothing is held. Kept to
// the microsecond: a poll() in whole milliseconds would hold chunks up to 1 ms too long.
const timespec* untilDue(const std::deque<Held>& a, const std::deque<Held>& b, timespec& wait) {
    Clock::time_point next = Clock::time_point::max();
    for (const auto* queue : {&a, &b}) {
        if (!queue->empty())
            next = std::min(next, queue->front().due);
    }
    if (next == Clock::time_point::max())
        return nullptr;
    // An overdue chunk gives zero, since ppoll() rejects a negative time.
    const auto left = std::max(Clock::duration::zero(), next - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    wait.tv_sec = seconds.count();
    // Only the part below a second: 1.0025 s left becomes tv_sec 1 and tv_nsec 2500000.
    wait.tv_nsec =
        long(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
    return &wait;
}
} // namespace

DelayRelay::DelayRelay(int targetPort, std::chrono::microseconds hold)
    : m_targetPort(targetPort)
    , m_hold(hold) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose; getsockname() below then reads the choice back into
    // `address`. If any step fails, m_port stays 0 and no thread starts.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::pipe(m_stopPipe) != 0 ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

DelayRelay::~DelayRelay() {
    if (m_stopPipe[1] >= 0 && ::write(m_stopPipe[1], "x", 1) < 0) {
    }
    // Joined before the descriptors are closed, because the thread polls them until it returns.
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : {m_listener, m_stopPipe[0], m_stopPipe[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::chrono::microseconds DelayRelay::meanLateness() const {
    // Read once, so the test for zero and the division use the same count: 900 us over 3 chunks
    // gives 300 us.
    const long long chunks = m_chunks;
    return std::chrono::microseconds(chunks ? m_lateMicroseconds / chunks : 0);
}

void DelayRelay::serve() {
    // The kernel may otherwise wake this thread up to 50 us late to batch timers.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    while (true) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // Waits without a time limit; the stop pipe is looked at before a client is accepted.
        if (::poll(fds, 2, -1) <= 0 || fds[1].revents != 0)
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(m_targetPort);
        if (client >= 0 && server >= 0 &&
            ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
            relay(client, server);
        // Reached also when the connection to the target failed: the client is then accepted and
        // closed at once.
        for (const int fd : {client, server}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
}

// Until either side closes or the relay is stopped.
void DelayRelay::relay(int client, int server) {
    // Without this, Nagle's algorithm could keep small chunks back and add to the hold.
    noDelay(client);
    noDelay(server);
    std::deque<Held> toServer;
    std::deque<Held> toClient;
    char buffer[65536];
    while (true) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        timespec wait{};
        // A time-out returns 0 and goes on: no side has anything to read, and the chunk now due is
        // sent below.
        if (::ppoll(fds, 3, untilDue(toServer, toClient, wait), nullptr) < 0 || fds[2].revents != 0)
            return;
        for (int side = 0; side < 2; ++side) {
            if (fds[side].revents == 0)
                continue;
            const ssize_t size = ::recv(fds[side].fd, buffer, sizeof buffer, 0);
            // End of stream or an error on one side ends both directions, and chunks still held
            // are dropped with the queues.
            if (size <= 0)
                return;
            (side == 0 ? toServer : toClient)
                .push_back({Clock::now() + m_hold, std::string(buffer, size_t(size))});
        }
        if (!sendDue(toServer, server, m_chunks, m_lateMicroseconds) ||
            !sendDue(toClient, client, m_chunks, m_lateMicroseconds))
            return;
    }
}
