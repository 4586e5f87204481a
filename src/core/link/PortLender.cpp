/*
 * Runs the lending side as a small state machine driven by two socket notifiers, one for the
 * listening socket and one for the single borrower. A connection becomes the borrower, its
 * "borrow" line raises loanAsked(), and the owner answers with grant() or refuse(). After a grant
 * the open connection stands for the loan: whatever arrives next, or its closing, ends it.
 * `m_asked` records that the owner was told, so that it is also told of the end.
 */
#include "link/PortLender.h"

#include "link/LendingPlace.h"
#include "link/PortHolder.h"

#include <QFile>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr qsizetype kLongestRequest = 64;

pid_t peerProcess(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 ? peer.pid : 0;
}

// A borrower that has gone must not kill the process with SIGPIPE, and a full socket must not
// block the event loop; the outcome is ignored, as a lost borrower shows up as a closed
// connection.
void say(int socket, const char* line) {
    ::send(socket, line, std::strlen(line), MSG_NOSIGNAL | MSG_DONTWAIT);
}

int listeningSocket(const QByteArray& path) {
    sockaddr_un address{};
    // The path must be shorter than sun_path, so that the zeroed address still ends it with a zero
    // byte.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket < 0)
        return -1;
    ::unlink(path.constData());
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(socket, 4) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}
} // namespace

PortLender::PortLender(QObject* parent)
    : QObject(parent) {}

PortLender::~PortLender() {
    stopListening();
}

bool PortLender::listen(const DeviceNode& node) {
    stopListening();
    const QString path = LendingPlace::socketPath(node);
    m_listener = listeningSocket(QFile::encodeName(path));
    if (m_listener < 0)
        return false;
    m_path = path;
    m_listenerNotifier = std::make_unique<QSocketNotifier>(m_listener, QSocketNotifier::Read);
    connect(m_listenerNotifier.get(), &QSocketNotifier::activated, this, &PortLender::onConnection);
    return true;
}

// Clears `m_asked` without raising loanEnded(): an owner that stops the lending itself gets no
// signal for it.
void PortLender::stopListening() {
    dropBorrower();
    m_asked = false;
    if (m_listener < 0)
        return;
    m_listenerNotifier.reset();
    ::close(m_listener);
    m_listener = -1;
    ::unlink(QFile::encodeName(m_path).constData());
}

void PortLender::grant() {
    // Gone before the port was free: the owner takes it back at once.
    if (m_borrower < 0) {
        m_asked = false;
        emit loanEnded();
        return;
    }
    // `m_asked` stays set, so that endLoan() reports the end later.
    say(m_borrower, "granted\n");
}

void PortLender::refuse() {
    if (m_borrower >= 0)
        say(m_borrower, "refused\n");
    dropBorrower();
    m_asked = false;
}

// The listener does not block, so the loop takes the waiting connections until accept4() fails,
// with EAGAIN once none is left.
void PortLender::onConnection() {
    while (true) {
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        if (m_borrower >= 0) {
            say(socket, "refused\n");
            ::close(socket);
            continue;
        }
        m_borrower = socket;
        m_request.clear();
        m_borrowerNotifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        connect(m_borrowerNotifier.get(), &QSocketNotifier::activated, this,
                &PortLender::onBorrowerReadable);
    }
}

// A stream may split or join lines: "bor" and then "row\n" gather in `m_request` into one request,
// while "borrow\nreturned\n" in one read goes through the loop twice.
void PortLender::onBorrowerReadable() {
    char block[kLongestRequest];
    const ssize_t got = ::recv(m_borrower, block, sizeof block, 0);
    if (got <= 0)
        return endLoan(); // returned by closing, or the borrower died
    m_request.append(block, got);
    while (m_request.contains('\n')) {
        const qsizetype end = m_request.indexOf('\n');
        const QByteArray line = m_request.left(end).trimmed();
        m_request.remove(0, end + 1);
        if (line != "borrow" || m_asked)
            return endLoan(); // "returned", or nonsense: the loan is over either way
        m_asked = true;
        emit loanAsked(PortHolder::describeProcess(peerProcess(m_borrower)));
    }
    // Bounds what a peer can pile up without a newline: more than 64 bytes left over end the
    // connection.
    if (m_request.size() > kLongestRequest)
        endLoan();
}

// A peer that connected and left without asking is dropped without a signal, as the owner never
// gave up the port for it.
void PortLender::endLoan() {
    dropBorrower();
    if (std::exchange(m_asked, false))
        emit loanEnded();
}

void PortLender::dropBorrower() {
    if (m_borrower < 0)
        return;
    m_borrowerNotifier.reset();
    ::close(m_borrower);
    m_borrower = -1;
}
