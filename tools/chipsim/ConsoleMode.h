#pragma once

#include "ChipIo.h"

#include <QByteArray>

// The running firmware's console: a line of text now and then (some in Chinese, CR LF ended),
// an optional flood of text, and the three ESC bytes that restart the chip into the bootloader.
class ConsoleMode {
public:
    explicit ConsoleMode(ChipIo& io);

    // True when the byte completes the ESC sequence.
    bool feed(quint8 byte);
    // Called once per console interval.
    void sendLine();
    void sendFlood(qint64 size);

private:
    QByteArray nextLine();

    ChipIo& m_io;
    int m_lines = 0;
    int m_escapes = 0;
};
