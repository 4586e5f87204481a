#pragma once

#include <QString>

// Watches a board's console after its image for the text that says it booted, and keeps the
// last lines it showed for the error when that text never comes.
class BootWatch {
public:
    explicit BootWatch(QString expected);

    // Takes the console's next text; true once the expected text has been seen.
    bool take(const QString& text);
    bool seen() const { return m_seen; }
    // The last few non-empty lines shown, joined with " | "; empty when it showed nothing.
    QString lastLines() const;

private:
    QString m_expected;
    QString m_tail; // enough of the end to find the text across pieces and show the last lines
    bool m_seen = false;
};
