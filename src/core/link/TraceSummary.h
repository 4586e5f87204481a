#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a board's trace tells at a glance: the procedure's steps, the XMODEM blocks sent and
// sent again, the NAKs, the longest time the chip said nothing, where it ended, and whether it
// was cut off (no end line: the disk filled up, the flasher died). The file is read line by
// line; memory stays bounded whatever its size.
class TraceSummary {
public:
    static constexpr qsizetype kMaxLine = 1024 * 1024;
    static constexpr qsizetype kMaxSteps = 1000; // shown; later ones are counted

    // Raises Failure naming the file, or the line that is not an event and why.
    static TraceSummary read(const QString& path);
    // Takes the trace's lines one by one; returns why a line is not an event, empty when it is.
    QString take(const QByteArray& line);
    // The file stopped in the middle of a line.
    void cutMidLine() { m_cutMidLine = true; }

    QString text() const;

private:
    struct Step {
        double at;
        QString text;
    };

    void takeEvent(double at, const QByteArray& kind, const QByteArray& data);
    void takeSent(const QByteArray& bytes);
    void takeReceived(double at, const QByteArray& bytes);
    void takeStep(double at, const QByteArray& text);
    void noteSilence(double until);
    QString endText() const;

    QList<Step> m_steps;
    qsizetype m_moreSteps = 0;
    QString m_lastStep;
    qint64 m_blocks = 0;
    qint64 m_blocksAgain = 0;
    int m_lastNumber = -1;  // the last block's 8-bit sequence number
    qint64 m_lastIndex = 0; // the last block's place in its transfer, counted past 255
    qint64 m_naks = 0;
    double m_first = -1;
    double m_lastHeard = 0; // the chip's last bytes, or the trace's start
    double m_longestSilence = 0;
    double m_silenceFrom = 0;
    double m_end = 0;
    bool m_ended = false; // the end line was read
    bool m_cutMidLine = false;
};
