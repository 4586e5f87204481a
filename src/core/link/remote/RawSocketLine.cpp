#include "link/remote/RawSocketLine.h"

RawSocketLine::RawSocketLine(PortName where)
    : SocketLine(std::move(where)) {}

void RawSocketLine::setBaudRate(qint32 baud) {
    // With 115200 set before open(), a later 115200 passes, while 57600 throws and leaves m_baud
    // unchanged.
    if (isOpen() && baud != m_baud)
        fail(
            "set the speed of",
            QStringLiteral("a raw TCP port keeps its server's speed; use rfc2217:// to change it"));
    m_baud = baud;
}

void RawSocketLine::changeSpeed(qint32 baud) {
    requireOpen("set the speed of");
    setBaudRate(baud);
}

void RawSocketLine::setRts(bool) {
    fail("set RTS on",
         QStringLiteral("a raw TCP port has no RTS; use rfc2217:// to reset the chip"));
}
