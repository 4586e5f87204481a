#pragma once

#include "worker/ConsoleFilters.h"

#include <QTime>

// What the log shows of the chip's console: the text as it came, or a hex dump of the bytes,
// each line stamped with the time when asked; the filters of the command-line monitor, so
// both show the same.
class ConsoleFormat {
public:
    void setHex(bool hex);
    void setTimestamps(bool timestamps) { m_timestamps = timestamps; }
    bool isHex() const { return m_hex; }

    // Empty while the other form is in use or while a hex row waits for more bytes.
    QString text(const QString& text, const QTime& now);
    QString bytes(const QByteArray& bytes, const QTime& now);
    // The bytes a hex dump held back, as a short row.
    QString flush(const QTime& now);
    bool hasHeldBack() const { return m_dump.hasPending(); }

private:
    QString stamped(const QString& text, const QTime& now);

    bool m_hex = false;
    bool m_timestamps = false;
    HexDump m_dump;
    LineStamper m_stamper;
};
