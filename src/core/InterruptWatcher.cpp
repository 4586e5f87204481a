/*
 * Turns an interrupt from the system into the interrupted() signal with an exit code. On Unix the
 * signal handler writes to a pipe that a socket notifier reads in the event loop; on Windows the
 * console handler queues a call to the watcher.
 */
#include "InterruptWatcher.h"

#include <QMetaObject>
#include <atomic>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

// A handler may only call async-signal-safe functions; write() is one, emitting a Qt signal is
// not.
void onSignal(int signal) {
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

bool openSelfPipe() {
    if (::pipe(g_pipe) != 0)
        return false;
    // Non-blocking ends keep the handler from hanging on a full pipe and let the read loop in
    // onReadable() stop once the pipe is empty.
    for (const int fd : g_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return true;
}
} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent) {
    if (!openSelfPipe())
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
    // The handlers go first, so no signal writes to a closed descriptor.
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
    int signal = SIGINT;
    // Empties the pipe, so several signals waiting together give one emission, with the last one's
    // number: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    for (ssize_t got; (got = ::read(g_pipe[0], buffer, sizeof buffer)) > 0;)
        signal = buffer[got - 1];
    emit interrupted(128 + signal);
}
#else
#include <windows.h>

namespace {
std::atomic<InterruptWatcher*> g_watcher{nullptr};

// Windows calls this on a thread of its own; the signal is queued into the main thread.
BOOL WINAPI onConsoleEvent(DWORD) {
    if (InterruptWatcher* watcher = g_watcher.load()) {
        QMetaObject::invokeMethod(
            watcher, [watcher] { emit watcher->interrupted(130); }, Qt::QueuedConnection);
        // TRUE marks the event as handled, so Windows does not go on to its default handler.
        return TRUE;
    }
    return FALSE;
}
} // namespace

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent) {
    g_watcher = this;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatcher::~InterruptWatcher() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    g_watcher = nullptr;
}
#endif
