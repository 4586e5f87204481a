#pragma once

#include "ChipIo.h"

#include <QByteArray>

// The firmware's AT command line: collects typed bytes into a line and answers it when a CR or
// LF ends it. "AT" answers "OK", "AT+VER" the firmware version, anything else "+ERR"; empty
// lines (the LF of a CR LF) get nothing. Commands are matched without regard to case and are
// not echoed.
class AtCommands {
public:
    static constexpr const char* kVersion = "1.0.0";

    explicit AtCommands(ChipIo& io);

    void feed(quint8 byte);
    // Forgets a half-typed line, as a restarted firmware does.
    void clear() { m_line.clear(); }

private:
    void answer(const QByteArray& command);

    ChipIo& m_io;
    QByteArray m_line;
};
