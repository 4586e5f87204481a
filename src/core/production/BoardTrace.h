#pragma once

#include "link/SerialLine.h"
#include "link/TraceRecorder.h"

#include <QDateTime>
#include <memory>

// Where the boards' traces go: one named file, or a folder with a file per board.
struct TraceSettings {
    QString file;         // the one board's trace, kept whatever the outcome
    QString dir;          // a file per board, kept for a board that failed
    bool keepAll = false; // in the folder, keep those of boards that passed too

    bool wanted() const { return !file.isEmpty() || !dir.isEmpty(); }
};

// One board's trace as asked: the recorder its lines write into and, once the board is done,
// the file kept or dropped.
class BoardTrace {
public:
    // Raises Failure when the file cannot be made.
    BoardTrace(const TraceSettings& settings, const QString& port, const QDateTime& start);

    // The worker's lines, recorded.
    SerialLineFactory wrap(SerialLineFactory factory) const;
    // A line of the procedure's log, as a step.
    void note(const QString& text) const;
    // Keeps or drops the file as asked. Returns why a kept trace is not whole; empty when it is.
    QString finish(bool succeeded);

    // "<port without /dev/, '/' as '_'>-<UTC start>.trace", unique per port and millisecond.
    static QString fileName(const QString& port, const QDateTime& start);

private:
    std::shared_ptr<TraceRecorder> m_recorder;
    bool m_keepPassed;
};
