/*
 * Builds COM-PORT requests as telnet subnegotiations and takes the server's answers apart again.
 * It keeps no state: the caller sends the bytes and matches answers to requests.
 */
#include "link/remote/ComPortOption.h"

#include "link/remote/Telnet.h"

#include <QtEndian>

namespace {
QByteArray request(ComPortOption::Command command, const QByteArray& value) {
    return Telnet::subnegotiation(Telnet::ComPort, char(command) + value);
}
} // namespace

QByteArray ComPortOption::setBaudRate(qint32 baud) {
    QByteArray value(4, '\0');
    // The speed travels as four bytes, high byte first: 115200 is 0x0001C200, sent as 00 01 C2 00.
    qToBigEndian(quint32(baud), value.data());
    return request(SetBaudRate, value);
}

QByteArray ComPortOption::eightNoneOne() {
    constexpr char kEightBits = 8;
    constexpr char kNoParity = 1;
    constexpr char kOneStopBit = 1;
    return request(SetDataSize, QByteArray(1, kEightBits)) +
           request(SetParity, QByteArray(1, kNoParity)) +
           request(SetStopSize, QByteArray(1, kOneStopBit));
}

QByteArray ComPortOption::setControl(Control control) {
    return request(SetControl, QByteArray(1, char(control)));
}

QByteArray ComPortOption::purge(Purge what) {
    return request(PurgeData, QByteArray(1, char(what)));
}

std::optional<ComPortOption::Answer> ComPortOption::answerOf(const QByteArray& subnegotiation) {
    // Two bytes are the least that can hold option and command. Code 101 passes and becomes
    // SetBaudRate (101 - 100); a code below 100 is not an answer.
    if (subnegotiation.size() < 2 || quint8(subnegotiation.at(0)) != Telnet::ComPort ||
        quint8(subnegotiation.at(1)) < kServerOffset)
        return std::nullopt;
    return Answer{Command(quint8(subnegotiation.at(1)) - kServerOffset), subnegotiation.mid(2)};
}

// A value that is not exactly four bytes long gives 0.
qint32 ComPortOption::baudOf(const Answer& answer) {
    return answer.value.size() == 4 ? qint32(qFromBigEndian<quint32>(answer.value.constData())) : 0;
}
