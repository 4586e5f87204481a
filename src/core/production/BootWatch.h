#pragma once

#include <QByteArray>
#include <QString>

// Watches a board's console after its image for the text that says it booted, and keeps the
// last lines it showed for the error when that text never comes. The text is looked for in
// the bytes as the chip sent them: a CR or a broken byte inside it is no match.
class BootWatch {
public:
    explicit BootWatch(const QString& expected);

    // Takes the console's next bytes; true once the expected text has been seen.
    bool take(const QByteArray& bytes);
    bool seen() const { return m_seen; }
    // The last few non-empty lines shown, joined with " | "; empty when it showed nothing.
    QString lastLines() const;

private:
    QByteArray m_expected;
    QByteArray m_tail; // enough of the end to find the text across pieces and show the last lines
    bool m_seen = false;
};
