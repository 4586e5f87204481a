#include "runs/RawTerminal.h"

#ifdef Q_OS_UNIX
#include <csignal>
#include <iterator>
#include <unistd.h>

namespace {
// What a fatal signal's handler needs, kept where it may read it.
int g_fd = -1;
termios g_saved{};

// Every signal whose default ends the process, but SIGINT and SIGTERM: those end the session
// cleanly, and the terminal comes back with it.
const int kFatalSignals[] = {
    SIGHUP,  SIGQUIT, SIGABRT,   SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGPIPE, SIGUSR1,
    SIGUSR2, SIGALRM, SIGTRAP,   SIGSYS,  SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef Q_OS_LINUX
    SIGIO,   SIGPWR,  SIGSTKFLT,
#endif
};
struct sigaction g_previous[std::size(kFatalSignals)];

// Restores the terminal, then lets the signal do what it would have done.
void restoreAndRaise(int signal) {
    tcsetattr(g_fd, TCSANOW, &g_saved);
    raise(signal);
}

void installHandlers() {
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], nullptr, &g_previous[i]);
        // An ignored signal (SIGPIPE under some shells) does not end the process: left alone.
        if (g_previous[i].sa_handler != SIG_IGN)
            sigaction(kFatalSignals[i], &action, nullptr);
    }
}

void removeHandlers() {
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
}
} // namespace

RawTerminal::RawTerminal(int fd)
    : m_fd(fd) {
    if (!isatty(fd) || tcgetattr(fd, &m_saved) != 0)
        return;
    termios raw = m_saved;
    raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_fd = fd;
    g_saved = m_saved;
    installHandlers();
    m_active = tcsetattr(fd, TCSANOW, &raw) == 0;
    if (!m_active)
        removeHandlers();
}

RawTerminal::~RawTerminal() {
    if (!m_active)
        return;
    tcsetattr(m_fd, TCSANOW, &m_saved);
    removeHandlers();
}
#endif
