/*
 * Looks for an expected text in output that arrives in pieces, keeping a bounded tail so that a
 * match split between pieces is still found.
 */
#include "line/BootWatch.h"

#include <QRegularExpression>

namespace {
constexpr qsizetype kTailChars = 4096;
constexpr qsizetype kShownLines = 3;
} // namespace

BootWatch::BootWatch(QString expected)
    : m_expected(std::move(expected)) {}

bool BootWatch::take(const QString& text) {
    m_tail += text;
    // Searched before trimming, so a long piece is seen whole; m_seen stays true after the match
    // is cut off.
    m_seen = m_seen || m_tail.contains(m_expected);
    if (m_tail.size() > kTailChars + m_expected.size())
        m_tail = m_tail.right(kTailChars + m_expected.size());
    return m_seen;
}

QString BootWatch::lastLines() const {
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]+"));
    QStringList lines;
    for (const QString& line : m_tail.split(lineEnd, Qt::SkipEmptyParts)) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    // Of 5 lines the last 3 are shown, from index 2; with 2 lines, max keeps the start at 0.
    return lines.mid(std::max<qsizetype>(0, lines.size() - kShownLines)).join(" | ");
}
