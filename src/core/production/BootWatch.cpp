/*
 * Collects console bytes in a bounded tail that serves both the search for the expected text and
 * the lines quoted in an error. Once the text is seen, that stays true even after it has left the
 * tail.
 */
#include "production/BootWatch.h"

#include "values/PrintableName.h"

#include <QRegularExpression>

namespace {
constexpr qsizetype kTailBytes = 4096;
constexpr qsizetype kShownLines = 3;
} // namespace

BootWatch::BootWatch(const QString& expected)
    : m_expected(expected.toUtf8()) {}

bool BootWatch::take(const QByteArray& bytes) {
    m_tail += bytes;
    m_seen = m_seen || m_tail.contains(m_expected);
    // Cut only after the search, so a large piece is searched whole. For a text of 5 bytes, 4101
    // bytes stay.
    if (m_tail.size() > kTailBytes + m_expected.size())
        m_tail = m_tail.right(kTailBytes + m_expected.size());
    return m_seen;
}

QString BootWatch::lastLines() const {
    static const QRegularExpression lineEnd(QStringLiteral("[\r\n]+"));
    QStringList lines;
    for (const QString& line : QString::fromUtf8(m_tail).split(lineEnd, Qt::SkipEmptyParts)) {
        if (!line.trimmed().isEmpty())
            lines.append(printableName(line.trimmed()));
    }
    return lines.mid(std::max<qsizetype>(0, lines.size() - kShownLines)).join(" | ");
}
