/*
 * Turns SIGINT and SIGTERM into the Qt signal interrupted() by way of a pipe. The handler does no
 * more than write one byte, which is allowed in a signal handler; the notifier then wakes the
 * event loop, and onReadable() emits from there. The pipe is global because a handler gets no
 * object, so only one watcher may exist at a time.
 */
#include "InterruptWatcher.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}
} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent) {
    // Non-blocking at both ends: a full pipe cannot hang the handler, and the read loop ends when
    // the pipe is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InterruptWatcher::onReadable);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

InterruptWatcher::~InterruptWatcher() {
    // The default actions come back before the pipe closes, so that no later signal makes the
    // handler write to a closed descriptor.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void InterruptWatcher::onReadable() {
    char buffer[16];
    // Drains the pipe, so several signals that arrive before the event loop runs give one
    // interrupted().
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    emit interrupted();
}
