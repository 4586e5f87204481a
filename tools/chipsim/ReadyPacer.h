#pragma once

// Lets a ready byte go out at a tick only when the host had read every earlier byte already at
// the previous tick. The host's XMODEM sender reads one ready byte to choose its mode and then
// needs a moment to send the first block; a ready byte arriving in that moment would pass for
// the answer to the block. So at most one ready byte is ever unread, and the next follows a
// full tick after the host took the last one: one byte every two ticks while the host keeps up.
class ReadyPacer {
public:
    // Nothing outstanding: the next tick may send.
    void restart() { m_caughtUpTicks = 1; }
    // Called every tick; true when a ready byte should go out now.
    bool tick(bool hostCaughtUp) {
        m_caughtUpTicks = hostCaughtUp ? m_caughtUpTicks + 1 : 0;
        if (m_caughtUpTicks < 2)
            return false;
        m_caughtUpTicks = 0;
        return true;
    }

private:
    int m_caughtUpTicks = 1; // consecutive ticks at which the host had read everything
};
