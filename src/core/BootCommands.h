#pragma once

#include "SerialLine.h"

#include <chrono>

// The bootloader's commands as exchanges on an open line: a frame out, and for the two
// queries one reply line back. Nothing confirms a frame; the caller waits for what follows.
class BootCommands {
public:
    // The gain reply line: this many characters, then the table as hex.
    static constexpr int GainReplyPrefix = 2;

    explicit BootCommands(SerialLine& line)
        : m_line(line) {}

    // Sets the read time-out, then writes; a write time-out loses the bytes without notice.
    void putc(const QByteArray& data, std::chrono::milliseconds timeout = std::chrono::seconds(1));
    // Writes a frame given as hex digits in one call; bad hex raises before anything is written.
    void putcHex(const QString& frameHex);

    // The two queries drop stale input first; their reply lines come without the ready 'C's.
    QString read_mac();
    QString getGain();
    // Sends the gain-write frame built from `gainText` and returns its hex text.
    QString setGain(const QString& gainText);

private:
    QString readReplyLine();

    SerialLine& m_line;
};
