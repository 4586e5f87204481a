#pragma once

#include <QByteArray>
#include <QString>
#include <QTime>

// Bytes as rows of a hex dump: offset, 16 bytes, their ASCII. Full rows come out at once; the
// rest of a burst waits for more bytes or for flush(), so a quiet chip still shows everything.
class HexDump {
public:
    static constexpr int kRowSize = 16;

    QString add(const QByteArray& bytes);
    // The bytes held back, as a short row; empty when there are none.
    QString flush();
    bool hasPending() const { return !m_pending.isEmpty(); }

private:
    QString row(const QByteArray& bytes);

    QByteArray m_pending;
    qint64 m_offset = 0;
};

// Starts every line of a text stream with "[hh:mm:ss.zzz] ", the time its first character
// was shown.
class LineStamper {
public:
    QString stamp(const QString& text, const QTime& now);

private:
    bool m_atLineStart = true;
};

// Looks for a text in a stream that arrives in pieces, so a match split between two pieces
// still counts.
class TextWatch {
public:
    explicit TextWatch(QString text)
        : m_text(std::move(text)) {}
    bool isActive() const { return !m_text.isEmpty(); }
    QString text() const { return m_text; }
    // True once the text has been seen, in this piece or before.
    bool feed(const QString& piece);

private:
    QString m_text;
    QString m_tail; // the end of what came before, short of one whole match
    bool m_seen = false;
};
