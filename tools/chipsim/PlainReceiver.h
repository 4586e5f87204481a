#pragma once

#include "ChipIo.h"
#include "ChipOptions.h"
#include "XmodemReceiver.h"

#include <QByteArray>
#include <memory>

// The chip reduced to a plain XMODEM receiver, so that any XMODEM sender can be measured over
// the same line: it asks for a transfer ('C', or NAK in checksum mode) until the first block
// arrives, then answers ACK or NAK, and once the image is in it answers a repeated EOT again.
// No bootloader frames, no ready stream, no console.
class PlainReceiver {
public:
    enum class Outcome { Receiving, ImageReceived, Vanish };

    PlainReceiver(ChipIo& io, const ChipOptions& options);

    // Sends the request to start unless a transfer runs or is done.
    void askForTransfer();
    Outcome feed(quint8 byte);
    bool midMessage() const { return m_xmodem->midBlock(); }
    void abandonPartial() { m_xmodem->abandonBlock(); }
    QByteArray image() const { return m_xmodem->image(); }

private:
    enum class State { Waiting, Receiving, Done };

    void startOver();

    ChipIo& m_io;
    const ChipOptions& m_options;
    std::unique_ptr<XmodemReceiver> m_xmodem;
    State m_state = State::Waiting;
};
