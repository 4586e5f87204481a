#pragma once

#include <QByteArray>

// Turns console bytes into text to show, as UTF-8: a character split between two reads comes
// out whole with the second; undecodable bytes, carriage returns and NULs are dropped, never what
// follows them.
class ConsoleDecoder {
public:
    QByteArray decode(const QByteArray& bytes);

private:
    QByteArray m_pending; // the start of a character whose remaining bytes are still to come
};
