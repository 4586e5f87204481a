#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a board's trace tells at a glance: the procedure's steps, the XMODEM blocks sent and
// sent again, the NAKs, the longest time the chip said nothing, and where it ended.
class TraceSummary {
public:
    // Raises Failure naming the file, or the line that is not an event.
    static TraceSummary read(const QString& path);
    // Takes the trace's lines one by one; false for a line that is not an event.
    bool take(const QByteArray& line);

    QString text() const;

private:
    struct Step {
        double at;
        QString text;
    };

    void takeSent(const QByteArray& bytes);
    void takeReceived(double at, const QByteArray& bytes);
    void noteSilence(double until);

    QList<Step> m_steps;
    int m_blocks = 0;
    int m_blocksAgain = 0;
    int m_lastBlock = -1;
    int m_naks = 0;
    double m_first = -1;
    double m_lastHeard = 0; // the chip's last bytes, or the trace's start
    double m_longestSilence = 0;
    double m_silenceFrom = 0;
    double m_end = 0;
};
