#include "link/remote/Rfc2217Line.h"

#include "Diagnostics.h"
#include "link/remote/ComPortOption.h"

using namespace std::chrono_literals;

namespace {
// The server answers each request at once; beyond this it is not an RFC 2217 server, or gone.
constexpr auto kAnswerLimit = 2s;
// The one wait for a control line's confirmation.
constexpr auto kControlAnswerLimit = 200ms;

// The options both sides turn on: 8-bit data as it is, no go-aheads, the COM-PORT option.
QByteArray opening() {
    using namespace Telnet;
    return negotiation(Will, Binary) + negotiation(Do, Binary) +
           negotiation(Will, SuppressGoAhead) + negotiation(Do, SuppressGoAhead) +
           negotiation(Will, ComPort);
}

bool wanted(quint8 option) {
    return option == Telnet::Binary || option == Telnet::SuppressGoAhead ||
           option == Telnet::ComPort;
}
} // namespace

Rfc2217Line::Rfc2217Line(PortName where)
    : SocketLine(std::move(where)) {}

void Rfc2217Line::setBaudRate(qint32 baud) {
    m_baud = baud;
    if (isOpen())
        sendSpeed(baud);
}

void Rfc2217Line::changeSpeed(qint32 baud) {
    requireOpen("set the speed of");
    setBaudRate(baud);
}

void Rfc2217Line::discardInput() {
    requireOpen("clear");
    sendFramed(ComPortOption::purge(ComPortOption::PurgeReceived), "clear");
    dropArrived();
}

void Rfc2217Line::setRts(bool high) {
    requireOpen("set RTS on");
    const int before = m_controlAnswers;
    sendFramed(ComPortOption::setControl(high ? ComPortOption::RtsOn : ComPortOption::RtsOff),
               "set RTS on");
    if (!m_controlAnswerAwaited) {
        m_controlAnswerAwaited = true;
        try {
            awaitAnswer(m_controlAnswers, before, kControlAnswerLimit, "set RTS on",
                        QStringLiteral("RTS change"));
        } catch (const Failure& failure) {
            diagnostic(failure.text() + QStringLiteral("; RTS changes are sent on unconfirmed"));
        }
    }
}

// Agrees on the options, then sets the port as a local one is opened: the speed, 8N1, no flow
// control, DTR on and RTS low (boards wire RTS to reset).
void Rfc2217Line::greet() {
    m_decoder = {};
    m_comPortAgreed = m_comPortRefused = false;
    m_controlAnswerAwaited = false;
    sendFramed(opening(), "open");
    const QDeadlineTimer deadline(kAnswerLimit);
    waitUntil([this] { return m_comPortAgreed || m_comPortRefused; }, deadline, "open");
    if (m_comPortRefused)
        fail("open",
             QStringLiteral("the server refuses the COM-PORT option; for a raw TCP port use "
                            "socket://%1")
                 .arg(where().endpoint()),
             FailureCause::ServerNotRfc2217);
    if (!m_comPortAgreed)
        fail("open",
             QStringLiteral("no RFC 2217 answer within %1 s; for a raw TCP port use socket://%2")
                 .arg(kAnswerLimit.count())
                 .arg(where().endpoint()),
             FailureCause::ServerNoAnswer);
    sendSpeed(m_baud);
    using namespace ComPortOption;
    sendFramed(eightNoneOne() + setControl(NoFlowControl) + setControl(DtrOn) + setControl(RtsOff),
               "open");
}

void Rfc2217Line::sendSpeed(qint32 baud) {
    const int before = m_speedAnswers;
    sendFramed(ComPortOption::setBaudRate(baud), "set the speed of");
    awaitAnswer(m_speedAnswers, before, kAnswerLimit, "set the speed of",
                QStringLiteral("speed %1").arg(baud));
}

// Data that comes meanwhile is kept for the next read.
void Rfc2217Line::awaitAnswer(const int& answers, int before, std::chrono::milliseconds limit,
                              const char* operation, const QString& what) {
    const QDeadlineTimer deadline(limit);
    while (answers == before && !deadline.hasExpired())
        receiveOnce(deadline, operation);
    if (answers == before)
        fail(operation,
             QStringLiteral("%1 did not confirm the %2 within %3 ms")
                 .arg(where().endpoint(), what)
                 .arg(limit.count()),
             FailureCause::ServerNoAnswer);
}

void Rfc2217Line::take(const QByteArray& wire) {
    const Telnet::Received received = m_decoder.feed(wire);
    for (const Telnet::Negotiation& negotiation : received.negotiations)
        answer(negotiation);
    for (const QByteArray& subnegotiation : received.subnegotiations)
        note(subnegotiation);
    queueData(received.data);
}

// Our options were asked for at the start, so a server's agreement needs no answer; anything
// else it offers or asks for is declined.
void Rfc2217Line::answer(const Telnet::Negotiation& negotiation) {
    using namespace Telnet;
    if (negotiation.option == ComPort && negotiation.verb == Do)
        m_comPortAgreed = true;
    if (negotiation.option == ComPort && negotiation.verb == Dont)
        m_comPortRefused = true;
    if (wanted(negotiation.option))
        return;
    if (negotiation.verb == Will)
        sendFramed(Telnet::negotiation(Dont, negotiation.option), "write to");
    else if (negotiation.verb == Do)
        sendFramed(Telnet::negotiation(Wont, negotiation.option), "write to");
}

// The server's answers are counted where a wait needs them; its line and modem state
// notifications tell nothing the procedures use.
void Rfc2217Line::note(const QByteArray& subnegotiation) {
    const auto answer = ComPortOption::answerOf(subnegotiation);
    if (!answer)
        return;
    if (answer->command == ComPortOption::SetBaudRate)
        ++m_speedAnswers;
    else if (answer->command == ComPortOption::SetControl)
        ++m_controlAnswers;
}
