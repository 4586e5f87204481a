#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

// Whether the stream is a terminal, where lines can be redrawn in place.
bool isTerminal(std::FILE* stream);

// Shows the transfer's progress: on a terminal one line redrawn in place, otherwise a plain
// line every tenth of the image. Other output goes through print() so it never lands inside
// the progress line.
class ProgressDisplay {
public:
    explicit ProgressDisplay(std::FILE* out);

    void print(const QString& text);
    void update(qint64 done, qint64 total);
    // Ends the progress line, if one is showing.
    void finish();
    // From the first update to the latest one.
    double elapsedSeconds() const;
    // "42%  done/total bytes  r kbit/s  t s left"
    static QString describe(qint64 done, qint64 total, double seconds);

private:
    void write(const QString& text);

    std::FILE* m_out;
    const bool m_terminal;
    QElapsedTimer m_clock;
    qint64 m_lastUpdateMs = 0;
    bool m_lineOpen = false;
    bool m_atLineStart = true;
    bool m_afterTick = false; // the last text printed was a one-character tick
    int m_lastTenth = -1;
};
