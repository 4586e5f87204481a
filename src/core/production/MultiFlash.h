#pragma once

#include "production/BoardRun.h"

#include <QObject>
#include <memory>
#include <vector>

class RunRecords;

// Flashes every given port at the same time, one BoardRun each, and ends when all have ended.
// A board's failure touches no other. Each finished board goes into the run's records. It
// shows nothing itself: its signals are its view.
class MultiFlash : public QObject {
    Q_OBJECT
public:
    MultiFlash(const QStringList& ports, const FlashSettings& settings, RunRecords& records,
               QObject* parent = nullptr);
    ~MultiFlash() override;

    void start();
    // Each board's worker cancels its transfer and closes its port as it stops; once only.
    void interrupt();

signals:
    // Before the board starts, so that a view can follow it from its first signal.
    void boardStarting(BoardRun& board);
    void interrupting();
    // Every board has ended and gone into the records; in the order the ports were given.
    void finished(const std::vector<BoardReport>& reports);

private:
    void onBoardFinished(const BoardRun& board);

    RunRecords& m_records;
    std::vector<std::unique_ptr<BoardRun>> m_boards;
    std::size_t m_finished = 0;
    bool m_interrupted = false;
};
