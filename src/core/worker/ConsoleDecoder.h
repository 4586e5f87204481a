#pragma once

#include <QByteArray>
#include <QString>

// Turns console bytes into text: UTF-8 decoded across chunk boundaries, so a character split
// between two reads shows whole; undecodable bytes and carriage returns are dropped.
class ConsoleDecoder {
public:
    QString decode(const QByteArray& bytes);

private:
    QByteArray m_pending; // the start of a character whose remaining bytes are still to come
};
