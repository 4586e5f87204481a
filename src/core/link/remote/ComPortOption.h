#pragma once

#include <QByteArray>
#include <optional>

// The telnet COM-PORT option (RFC 2217): the client's requests, framed for the wire, and the
// server's answers, which carry the request's code plus 100.
namespace ComPortOption {
enum Command : quint8 {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    PurgeData = 12,
};
constexpr quint8 kServerOffset = 100;

enum Control : quint8 {
    NoFlowControl = 1,
    DtrOn = 8,
    DtrOff = 9,
    RtsOn = 11,
    RtsOff = 12,
};
enum Purge : quint8 { PurgeReceived = 1 };

QByteArray setBaudRate(qint32 baud);
// Eight data bits, no parity, one stop bit: what the chip speaks.
QByteArray eightNoneOne();
QByteArray setControl(Control control);
QByteArray purge(Purge what);

// A server's answer: the request it answers and its value bytes.
struct Answer {
    Command command;
    QByteArray value;
};
// A subnegotiation as Telnet::Decoder hands it over; nothing when it is not the option's.
std::optional<Answer> answerOf(const QByteArray& subnegotiation);
// The speed a SET-BAUDRATE answer carries.
qint32 baudOf(const Answer& answer);
} // namespace ComPortOption
