#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <termios.h>

// While it lives, the terminal on `fd` hands over each key as typed, without echo and without
// turning keys into signals; output is left as it was. The saved mode comes back when it is
// destroyed, and also when a fatal signal ends the process before that.
class RawTerminal {
public:
    explicit RawTerminal(int fd);
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    // False when `fd` is no terminal or refused the change: nothing was changed then.
    bool isActive() const { return m_active; }

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};
#endif
