#pragma once

#include "AtCommands.h"
#include "ChipIo.h"

#include <QByteArray>

// The running firmware's console: a line of text now and then (some in Chinese, CR LF ended),
// an optional flood of text, AT commands, and the two ways out of it: the soft reset bytes
// "at+z\n" restart the chip, three ESC bytes restart it straight into the bootloader.
class ConsoleMode {
public:
    enum class Request { None, Bootloader, SoftReset };

    // `escapeEnters`: whether three ESC bytes enter the bootloader.
    ConsoleMode(ChipIo& io, bool escapeEnters);

    // Starts with nothing typed, as after a boot.
    void restart();
    Request feed(quint8 byte);
    // What the firmware prints when it boots.
    void sendBanner();
    // Called once per console interval.
    void sendLine();
    void sendFlood(qint64 size);

private:
    bool completesSoftReset(quint8 byte);
    QByteArray nextLine();

    ChipIo& m_io;
    const bool m_escapeEnters;
    AtCommands m_commands;
    int m_lines = 0;
    int m_escapes = 0;
    qsizetype m_softResetMatched = 0; // leading bytes of the soft reset seen in a row
};
