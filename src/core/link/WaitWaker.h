#pragma once

#include <atomic>

// Lets another thread end a wait on the port early. Where the platform allows, the owner
// sleeps on the port and this together (poll), so an idle port costs nothing; elsewhere the
// owner waits in short slices and looks at it between them.
class WaitWaker {
public:
    WaitWaker();
    ~WaitWaker();
    WaitWaker(const WaitWaker&) = delete;
    WaitWaker& operator=(const WaitWaker&) = delete;

    // Any thread: rouses the owner's wait.
    void rouse();
    // Owner: clears what rouse() left, after the wait returned.
    void settle();
    // What the owner polls beside the port; -1 where there is none.
    int descriptor() const { return m_fds[0]; }

private:
    int m_fds[2] = {-1, -1};
};
