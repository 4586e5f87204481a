#pragma once

#include "link/remote/SocketLine.h"
#include "link/remote/Telnet.h"

// A serial port exported by an RFC 2217 server (ser2net and its kin): telnet in binary mode
// with the COM-PORT option, through which the speed, the frame, RTS and DTR are set and the
// server's buffer is purged.
class Rfc2217Line final : public SocketLine {
public:
    explicit Rfc2217Line(PortName where);

    // Sent to the server at once while the line is open; kept for the next open otherwise.
    void setBaudRate(qint32 baud) override;
    void changeSpeed(qint32 baud) override;
    void discardInput() override;
    // A server that does not confirm the first change (ser2net on a pseudo-terminal cannot
    // set RTS) costs one short wait; the changes are sent on without waiting after that.
    void setRts(bool high) override;

private:
    void greet() override;
    QByteArray framed(const QByteArray& data) const override { return Telnet::escaped(data); }
    void take(const QByteArray& wire) override;

    void answer(const Telnet::Negotiation& negotiation);
    void note(const QByteArray& subnegotiation);
    void sendSpeed(qint32 baud);
    void awaitAnswer(const int& answers, int before, std::chrono::milliseconds limit,
                     const char* operation, const QString& what);

    Telnet::Decoder m_decoder;
    qint32 m_baud = 115200;
    bool m_comPortAgreed = false;
    bool m_comPortRefused = false;
    // The server's answers so far, counted by the owning thread.
    int m_speedAnswers = 0;
    int m_controlAnswers = 0;
    bool m_controlAnswerAwaited = false;
};
