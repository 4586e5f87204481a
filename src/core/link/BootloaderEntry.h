#pragma once

#include "link/BootloaderLink.h"

#include <QElapsedTimer>
#include <functional>
#include <optional>

// The ways into the bootloader: none (the chip is already in it, its boot key held), an RTS
// pulse, and the soft reset with a flood of ESC bytes that catches the boot code's short
// window, for a chip that runs its firmware.
namespace BootloaderEntry {
enum class Way { AlreadyIn, SoftReset };

// RTS high, then low, each held for half a pulse while `hold` runs; raises Failure when the
// line refuses RTS.
void pulseRts(SerialLine& line, const std::function<void(std::chrono::milliseconds)>& hold);

// Brings the chip to its ready signal the way asked. After the soft reset the MAC reply is
// read and shown too, and returned.
std::optional<MacReply> enter(BootloaderLink& link, Way way);
} // namespace BootloaderEntry

// The soft reset: the restart command, an RTS pulse, and the ESC flood until the ready signal.
// The flood runs on the thread that owns the port, between short reads, so it ends with the
// wait whichever way the wait ends.
class SoftReset {
public:
    explicit SoftReset(BootloaderLink& link);

    // Returns the chip's reply to a MAC read, already shown in the log.
    MacReply enterBootloader();

private:
    void sendQuietly(const QByteArray& data);
    void discardInputQuietly();
    void pulseWhileFlooding();
    void floodFor(std::chrono::milliseconds duration);
    QByteArray pourEscapes();

    BootloaderLink& m_link;
    QElapsedTimer m_lastFlood;
};
