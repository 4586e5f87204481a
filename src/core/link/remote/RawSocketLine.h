#pragma once

#include "link/remote/SocketLine.h"

// A serial port exported as plain TCP: the bytes as they are. The server fixes the speed and
// the control lines, so the line can neither change the speed nor pulse RTS.
class RawSocketLine final : public SocketLine {
public:
    explicit RawSocketLine(PortName where);

    // The speed the line is meant to run at; only this one is accepted later.
    void setBaudRate(qint32 baud) override;
    void changeSpeed(qint32 baud) override;
    void setRts(bool high) override;

private:
    void greet() override {}
    QByteArray framed(const QByteArray& data) const override { return data; }
    void take(const QByteArray& wire) override { queueData(wire); }

    qint32 m_baud = 0;
};
