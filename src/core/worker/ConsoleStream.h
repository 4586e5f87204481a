#pragma once

#include "worker/ConsoleDecoder.h"
#include "worker/ConsoleFilters.h"

#include <QByteArray>
#include <chrono>

// The chip's console as it is shown, chosen once here for the window and the monitor: the bytes
// as text (see ConsoleDecoder) or as a hex dump, each line stamped with the time when asked.
// What comes out is UTF-8.
class ConsoleStream {
public:
    // A hex row short of 16 bytes is shown once the chip has been quiet this long.
    static constexpr std::chrono::milliseconds kIdleFlush{100};

    // A new dump starts at offset zero.
    void setHex(bool hex);
    void setTimestamps(bool timestamps) { m_timestamps = timestamps; }
    bool isHex() const { return m_hex; }

    // What these bytes add to the view; empty while a hex row waits for more bytes.
    QByteArray show(const QByteArray& bytes);
    // The bytes a hex dump held back, as a short row.
    QByteArray flush();
    bool hasHeldBack() const { return m_dump.hasPending(); }

private:
    QByteArray stamped(const QByteArray& text);

    bool m_hex = false;
    bool m_timestamps = false;
    ConsoleDecoder m_decoder;
    HexDump m_dump;
    LineStamper m_stamper;
};
