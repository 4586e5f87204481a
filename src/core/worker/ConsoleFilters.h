#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// Bytes as rows of a hex dump: offset, 16 bytes, their ASCII. Full rows come out at once; the
// rest of a burst waits for more bytes or for flush(), so a quiet chip still shows everything.
class HexDump {
public:
    static constexpr int kRowSize = 16;

    QByteArray add(const QByteArray& bytes);
    // The bytes held back, as a short row; empty when there are none.
    QByteArray flush();
    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    void appendRow(QByteArray& rows, const char* bytes, int count);

    QByteArray m_pending;
    qint64 m_offset = 0;
};

// Starts every line of a UTF-8 stream with "[hh:mm:ss.zzz] ", the time its first character
// was shown.
class LineStamper {
public:
    QByteArray stamp(const QByteArray& text, const QTime& now);

private:
    bool m_atLineStart = true;
};

// Looks for a text in a UTF-8 stream that arrives in pieces, so a match split between two
// pieces still counts.
class TextWatch {
public:
    explicit TextWatch(const QString& text)
        : m_text(text.toUtf8()) {}
    bool isActive() const { return !m_text.isEmpty(); }
    QString text() const { return QString::fromUtf8(m_text); }
    // True once the text has been seen, in this piece or before.
    bool feed(const QByteArray& piece);

private:
    QByteArray m_text;
    QByteArray m_tail; // the end of what came before, short of one whole match
    bool m_seen = false;
};
