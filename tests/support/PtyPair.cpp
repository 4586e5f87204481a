#include "PtyPair.h"

#include <QDeadlineTimer>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0) {
        m_master = -1;
        return;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // The slave stays usable after we close our end: the test's peer opens it by name.
    ::close(slave);
    m_slavePath = QString::fromLocal8Bit(name);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A child process (the flasher under test) must not inherit our end, or closing it here
    // would not make the port vanish.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
}

PtyPair::~PtyPair() {
    closeMaster();
}

void PtyPair::closeMaster() {
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PtyPair::write(const QByteArray& data) {
    qsizetype done = 0;
    while (m_master >= 0 && done < data.size()) {
        const ssize_t n = ::write(m_master, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        pollfd p{m_master, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

QByteArray PtyPair::read(std::chrono::milliseconds timeout) {
    QByteArray out;
    pollfd p{m_master, POLLIN, 0};
    if (m_master < 0 || ::poll(&p, 1, int(timeout.count())) <= 0 || !(p.revents & POLLIN))
        return out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(m_master, buf, sizeof buf)) > 0)
        out.append(buf, n);
    return out;
}

QByteArray PtyPair::readExactly(int size, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    QByteArray out;
    while (out.size() < size && !deadline.hasExpired())
        out += read(std::chrono::milliseconds(deadline.remainingTime()));
    return out;
}
