#pragma once

#include <QByteArray>
#include <QString>

// What the parts of the chip may do to the world outside: answer on the line, report an event,
// change the line speed. Answers are stamped with the time of the byte being handled.
class ChipIo {
public:
    virtual ~ChipIo() = default;
    virtual void send(const QByteArray& bytes) = 0;
    virtual void report(const QString& event) = 0;
    virtual void setBaud(quint32 baud) = 0;
};
