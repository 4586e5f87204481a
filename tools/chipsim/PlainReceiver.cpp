/*
 * Wraps one XMODEM receiver in three states: waiting for a block, receiving, and done. Requests go
 * out only while waiting, and a cancelled transfer returns there with a fresh receiver. Done is
 * final, and the finished receiver is kept so that its image stays readable.
 */
#include "PlainReceiver.h"

#include "ControlBytes.h"

using namespace ControlBytes;

PlainReceiver::PlainReceiver(ChipIo& io, const ChipOptions& options)
    : m_io(io)
    , m_options(options) {
    startOver();
}

void PlainReceiver::startOver() {
    m_xmodem = std::make_unique<XmodemReceiver>(m_io, m_options.faults, m_options.checksumMode);
    m_state = State::Waiting;
}

void PlainReceiver::askForTransfer() {
    if (m_state == State::Waiting)
        m_io.send(QByteArray(1, char(m_options.checksumMode ? NAK : 'C')));
}

PlainReceiver::Outcome PlainReceiver::feed(quint8 byte) {
    if (m_state == State::Done) {
        // A sender that missed the ACK repeats its EOT; other bytes are ignored now.
        if (byte == EOT) {
            m_io.report(QStringLiteral("repeat eot"));
            m_io.send(QByteArray(1, char(ACK)));
        }
        return Outcome::Receiving;
    }
    if (m_state == State::Waiting) {
        if (!XmodemReceiver::startsTransfer(byte))
            return Outcome::Receiving; // noise before the transfer
        // No return here: the byte that starts the transfer must also reach the receiver below.
        m_state = State::Receiving;
        m_xmodem->reportStart();
    }
    switch (m_xmodem->feed(byte)) {
    case XmodemReceiver::Outcome::Receiving:
        return Outcome::Receiving;
    case XmodemReceiver::Outcome::Cancelled:
        // Must come before the request, which is sent only in the waiting state.
        startOver();
        askForTransfer();
        return Outcome::Receiving;
    case XmodemReceiver::Outcome::Finished:
        m_state = State::Done;
        return Outcome::ImageReceived;
    case XmodemReceiver::Outcome::Vanish:
        return Outcome::Vanish;
    }
    return Outcome::Receiving;
}
