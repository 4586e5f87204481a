/*
 * Turns a wake from another thread into something poll() can see: rouse() puts a byte in a pipe,
 * and settle() empties it so that the next poll can sleep again. Without Q_OS_UNIX both do
 * nothing.
 */
#include "link/WaitWaker.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

WaitWaker::WaitWaker() {
    if (::pipe(m_fds) != 0) {
        m_fds[0] = m_fds[1] = -1;
        return;
    }
    // Non-blocking, so rouse() cannot hang on a full pipe and settle()'s loop ends once it is
    // empty.
    for (const int fd : m_fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

WaitWaker::~WaitWaker() {
    for (const int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void WaitWaker::rouse() {
    const char byte = 1;
    if (m_fds[1] >= 0) [[maybe_unused]]
        const auto written = ::write(m_fds[1], &byte, 1);
}

void WaitWaker::settle() {
    char buffer[64];
    while (m_fds[0] >= 0 && ::read(m_fds[0], buffer, sizeof buffer) > 0) {
    }
}
#else
WaitWaker::WaitWaker() = default;
WaitWaker::~WaitWaker() = default;
void WaitWaker::rouse() {}
void WaitWaker::settle() {}
#endif
