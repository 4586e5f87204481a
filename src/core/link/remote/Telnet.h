#pragma once

#include <QByteArray>
#include <QList>

// The telnet framing a remote serial port speaks (RFC 854/855): data with every 0xFF doubled,
// option negotiation and subnegotiation. What the COM-PORT option carries is ComPortOption's.
namespace Telnet {
enum Byte : quint8 {
    Se = 240,
    Sb = 250,
    Will = 251,
    Wont = 252,
    Do = 253,
    Dont = 254,
    Iac = 255,
};
enum Option : quint8 { Binary = 0, Echo = 1, SuppressGoAhead = 3, ComPort = 44 };

// Data as it goes on the wire: each IAC doubled.
QByteArray escaped(const QByteArray& data);
QByteArray negotiation(quint8 verb, quint8 option);
// IAC SB option payload IAC SE, the payload escaped.
QByteArray subnegotiation(quint8 option, const QByteArray& payload);

struct Negotiation {
    quint8 verb;
    quint8 option;
    bool operator==(const Negotiation& other) const {
        return verb == other.verb && option == other.option;
    }
};

// What one piece of the stream held: the data, and the commands in between.
struct Received {
    QByteArray data;
    QList<Negotiation> negotiations;
    // Each without its IAC SB and IAC SE, doubled IACs made single: option, then payload.
    QList<QByteArray> subnegotiations;
};

// Splits the incoming stream; a command cut between two pieces is finished by the next one.
class Decoder {
public:
    // The longest subnegotiation taken, option byte included. COM-PORT's are a few bytes; the
    // longest, the server's signature, is a line of free text. 256 bytes hold any of them many
    // times over and bound what a peer that opens one and never ends it can make us keep.
    static constexpr qsizetype LongestSubnegotiation = 256;

    // A subnegotiation longer than LongestSubnegotiation raises Failure: the peer broke the
    // framing, and nothing after it can be trusted.
    Received feed(const QByteArray& bytes);

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    void take(quint8 byte, Received& out);
    void appendToSub(quint8 byte);

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
};
} // namespace Telnet
