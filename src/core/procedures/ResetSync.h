#pragma once

#include "BootLink.h"

#include <QElapsedTimer>

// Restarts a chip that runs its firmware into its bootloader, no boot key needed: the soft
// reset bytes, an RTS pulse and a flood of ESC bytes that catches the boot code's short
// window, until the ready signal. The flood runs on the thread that owns the port, between
// short reads, so it ends with the wait whichever way the wait ends.
class ResetSync {
public:
    explicit ResetSync(BootLink& link);

    // Returns the chip's reply line to a MAC read, already shown in the log.
    QString sync_Reset();

private:
    void rst_putc(const QByteArray& data);
    void rst_flushinput();
    void hard_reset_target();
    bool setRts(bool high);
    void floodFor(std::chrono::milliseconds duration);
    QByteArray pourEscapes();

    BootLink& m_link;
    QElapsedTimer m_lastFlood;
};

// A MAC read whose reply also goes to the sink's MAC report; the line end stays.
QString readMacLine(BootLink& link);
