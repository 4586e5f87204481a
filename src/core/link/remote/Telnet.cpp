/*
 * Builds outgoing telnet byte sequences and splits an incoming stream into data, negotiations and
 * subnegotiations. The decoder is a state machine: feed() hands each byte to take(), which fills
 * the Received being returned, while the state, the pending verb and a partial subnegotiation stay
 * in the Decoder between calls. One Decoder therefore has to see the pieces of one stream, in
 * order.
 */
#include "link/remote/Telnet.h"

#include "values/Failure.h"

QByteArray Telnet::escaped(const QByteArray& data) {
    if (!data.contains(char(Iac)))
        return data;
    QByteArray wire;
    wire.reserve(data.size() + data.count(char(Iac)));
    for (const char byte : data) {
        wire.append(byte);
        if (quint8(byte) == Iac)
            wire.append(byte);
    }
    return wire;
}

QByteArray Telnet::negotiation(quint8 verb, quint8 option) {
    const char command[] = {char(Iac), char(verb), char(option)};
    return QByteArray(command, sizeof command);
}

QByteArray Telnet::subnegotiation(quint8 option, const QByteArray& payload) {
    const char start[] = {char(Iac), char(Sb), char(option)};
    const char end[] = {char(Iac), char(Se)};
    // Payload 01 FF for option 44 goes out as FF FA 2C 01 FF FF FF F0: the doubled FF is data, the
    // FF before F0 starts the closing command.
    return QByteArray(start, sizeof start) + escaped(payload) + QByteArray(end, sizeof end);
}

Telnet::Received Telnet::Decoder::feed(const QByteArray& bytes) {
    Received out;
    out.data.reserve(bytes.size());
    for (const char byte : bytes)
        take(quint8(byte), out);
    return out;
}

void Telnet::Decoder::take(quint8 byte, Received& out) {
    switch (m_state) {
    case State::Data:
        if (byte == Iac)
            m_state = State::Command;
        else
            out.data.append(char(byte));
        return;
    case State::Command:
        // Falling back to Data first covers a doubled IAC and the ignored commands; WILL to DONT
        // and SB override it because more bytes belong to them.
        m_state = State::Data;
        if (byte == Iac)
            out.data.append(char(byte));
        else if (byte >= Will && byte <= Dont) {
            m_verb = byte;
            m_state = State::Option;
        } else if (byte == Sb) {
            m_sub.clear();
            m_state = State::Sub;
        }
        // Any other command (NOP, GA, ...) carries nothing for a serial line.
        return;
    case State::Option:
        out.negotiations.append({m_verb, byte});
        m_state = State::Data;
        return;
    case State::Sub:
        if (byte == Iac)
            m_state = State::SubCommand;
        else
            appendToSub(byte);
        return;
    case State::SubCommand:
        if (byte == Iac) {
            appendToSub(byte);
            m_state = State::Sub;
            return;
        }
        // IAC SE ends it; a peer that ends it otherwise gets it ended all the same.
        out.subnegotiations.append(m_sub);
        m_sub.clear();
        m_state = State::Data;
        return;
    }
}

void Telnet::Decoder::appendToSub(quint8 byte) {
    // Tested before the append, so byte 256 is still kept and byte 257 raises. A doubled IAC
    // counts as one byte.
    if (m_sub.size() >= LongestSubnegotiation)
        throw Failure(QStringLiteral("the server sent a telnet subnegotiation of more than %1 "
                                     "bytes without its end (IAC SE)")
                          .arg(LongestSubnegotiation),
                      FailureCause::ServerNotRfc2217);
    m_sub.append(char(byte));
}
