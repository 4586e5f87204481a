#pragma once

#include "line/BoardRun.h"
#include "line/PortWatcher.h"
#include "line/StationTally.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <map>
#include <memory>
#include <vector>

class RunRecords;

// A production station: flashes each port as it appears, all at the same time, and never the
// same port twice until it has vanished and come back. One board's failure never stops the
// others. Each finished board goes into the run's records and the tally. It shows nothing
// itself: the flasher prints it, the window draws it.
class Station : public QObject {
    Q_OBJECT
public:
    Station(FlashSettings settings, RunRecords& records, QObject* parent = nullptr);
    ~Station() override;

    // Ports the glob matches that are left alone; before start().
    void leaveAlone(const QSet<QString>& ports) { m_leftAlone = ports; }
    // Returns what is wrong with the glob, or an empty string once watching.
    QString start(const QString& glob);
    // Interrupts every running board (each cancels its transfer and closes its port) and
    // starts no other; the interrupted boards are finished when this returns. Whoever ends a
    // station calls it first, so that no board is left out of the records.
    void stop();

    const StationTally& tally() const { return m_tally; }
    double seconds() const { return double(m_clock.elapsed()) / 1000; }

signals:
    void boardStarted(BoardRun& board);
    void boardFinished(const BoardReport& report);
    void portVanished(const QString& port);

private:
    void onAppeared(const QString& port);
    void onVanished(const QString& port);
    void startBoard(const QString& port);
    void onBoardFinished(const BoardRun& board);

    FlashSettings m_settings;
    RunRecords& m_records;
    PortWatcher m_watcher;
    QSet<QString> m_leftAlone;
    std::map<QString, std::unique_ptr<BoardRun>> m_running;
    std::vector<std::unique_ptr<BoardRun>> m_ended;
    // Flashed and present ever since: not flashed again until they vanish.
    QSet<QString> m_done;
    // Vanished during their run and back again: flashed anew once the run ends.
    QSet<QString> m_returned;
    QElapsedTimer m_clock;
    StationTally m_tally;
    bool m_stopped = false;
};
