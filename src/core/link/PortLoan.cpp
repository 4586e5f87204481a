#include "link/PortLoan.h"

#include "link/LendingPlace.h"
#include "link/PortHolder.h"

#include <QDeadlineTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// How often a wait for the lender looks at the stop signal.
constexpr auto kStopCheck = 50ms;

// The socket is the user's own: its folder lets nobody else in; the peer is checked anyway.
int connectTo(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::getuid()) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool say(int socket, const char* line) {
    const size_t length = std::strlen(line);
    return ::send(socket, line, length, MSG_NOSIGNAL) == ssize_t(length);
}

// The lender's one-line answer, or empty when it closed, did not answer in time or we stop.
QByteArray answer(int socket, const StopSignal& stop, std::chrono::milliseconds wait) {
    const QDeadlineTimer deadline(wait);
    QByteArray received;
    while (!stop.raised() && !deadline.hasExpired() && !received.contains('\n')) {
        pollfd events{socket, POLLIN, 0};
        const auto slice = std::min<qint64>(kStopCheck.count(), deadline.remainingTime());
        if (::poll(&events, 1, int(slice)) < 0 && errno != EINTR)
            return {};
        if (events.revents == 0)
            continue;
        char block[64];
        const ssize_t got = ::recv(socket, block, sizeof block, 0);
        if (got <= 0)
            return {};
        received.append(block, got);
    }
    return received.contains('\n') ? received.left(received.indexOf('\n')) : QByteArray();
}

pid_t peerProcess(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
}
} // namespace

std::unique_ptr<PortLoan> PortLoan::ask(const DeviceNode& node, const StopSignal& stop,
                                        std::chrono::milliseconds wait) {
    const int socket = connectTo(LendingPlace::socketPath(node));
    if (socket < 0)
        return nullptr;
    if (!say(socket, "borrow\n") || answer(socket, stop, wait) != "granted") {
        ::close(socket);
        return nullptr;
    }
    return std::unique_ptr<PortLoan>(
        new PortLoan(socket, PortHolder::describeProcess(peerProcess(socket))));
}

PortLoan::~PortLoan() {
    say(m_socket, "returned\n"); // a lender that died meanwhile hears nothing, which is fine
    ::close(m_socket);
}
