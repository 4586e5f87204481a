#include "worker/ConsoleFilters.h"

QString HexDump::add(const QByteArray& bytes) {
    m_pending.append(bytes);
    QString rows;
    qsizetype done = 0;
    for (; m_pending.size() - done >= kRowSize; done += kRowSize)
        rows += row(m_pending.mid(done, kRowSize));
    m_pending.remove(0, done);
    return rows;
}

QString HexDump::flush() {
    if (m_pending.isEmpty())
        return QString();
    const QString rest = row(m_pending);
    m_pending.clear();
    return rest;
}

QString HexDump::row(const QByteArray& bytes) {
    QString hex;
    QString ascii;
    for (int i = 0; i < kRowSize; ++i) {
        if (i >= bytes.size()) {
            hex += QStringLiteral("   ");
            continue;
        }
        const auto byte = quint8(bytes.at(i));
        hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0'));
        ascii += byte >= 0x20 && byte < 0x7f ? QLatin1Char(char(byte)) : QLatin1Char('.');
    }
    const QString line =
        QStringLiteral("%1  %2 |%3|\n").arg(m_offset, 8, 16, QLatin1Char('0')).arg(hex, ascii);
    m_offset += bytes.size();
    return line;
}

QString LineStamper::stamp(const QString& text, const QTime& now) {
    const QString prefix = now.toString(QStringLiteral("[HH:mm:ss.zzz] "));
    QString stamped;
    stamped.reserve(text.size() + prefix.size());
    for (const QChar c : text) {
        if (m_atLineStart)
            stamped += prefix;
        stamped += c;
        m_atLineStart = c == QLatin1Char('\n');
    }
    return stamped;
}

bool TextWatch::feed(const QString& piece) {
    if (m_seen || !isActive())
        return m_seen;
    const QString window = m_tail + piece;
    m_seen = window.contains(m_text);
    m_tail = window.right(m_text.size() - 1);
    return m_seen;
}
