#pragma once

#include "production/BoardRun.h"
#include "production/PortWatcher.h"
#include "production/RemoteBoardWatch.h"
#include "production/StationTally.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class RunRecords;

// A production station: flashes each port as it appears, all at the same time, and never the
// same port twice until it has vanished and come back. A port on another machine (a URL) is
// always there: each new board on it is flashed once (see RemoteBoardWatch). One board's failure
// never stops the others. Each finished board goes into the run's records and the tally. A port
// another program holds is no board's failure: it is tried again until it opens or vanishes. It
// shows nothing itself: the flasher prints it, the window draws it.
class Station : public QObject {
    Q_OBJECT
public:
    // Milliseconds since any fixed point; the monotonic clock unless a test sets its own.
    using Clock = std::function<qint64()>;

    Station(FlashSettings settings, RunRecords& records, QObject* parent = nullptr);
    ~Station() override;

    // Ports the glob matches that are left alone; before start().
    void leaveAlone(const QSet<QString>& ports) { m_leftAlone = ports; }
    // `ports`: globs and port URLs, separated by commas. Raises Failure naming what is wrong
    // with them (a GlobRefusal for a glob that names no ports); watching once it returns.
    void start(const QString& ports);
    // The ports a list for start() names now: what its globs match, then its URLs as their
    // boards' reports name them; none for a list start() would refuse.
    static QStringList portsListed(const QString& ports);
    // Before start().
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // How long a port that would not open waits before it is tried again.
    void setBusyRetry(std::chrono::milliseconds wait) { m_busyRetry = wait; }
    // Interrupts every running board (each cancels its transfer and closes its port) and
    // starts no other; the interrupted boards are finished when this returns. Whoever ends a
    // station calls it first, so that no board is left out of the records.
    void stop();

    const StationTally& tally() const { return m_tally; }
    // Since start(); it stands still from stop() on, so that the time the last records take
    // counts for no board.
    double seconds() const;

signals:
    void boardStarted(BoardRun& board);
    void boardFinished(const BoardReport& report);
    void portVanished(const QString& port);
    // The port would not open (another program holds it); it is tried again, nothing recorded.
    void portBusy(const QString& port, const QString& message);

private:
    void watchGlob(const QString& glob);
    void watchRemote(const QString& url);
    bool isPresent(const QString& port) const;
    void onAppeared(const QString& port);
    void onVanished(const QString& port);
    void startBoard(const QString& port);
    void onBoardFinished(const BoardRun& board);
    void retryWhenFree(const BoardReport& report);

    FlashSettings m_settings;
    RunRecords& m_records;
    std::vector<std::unique_ptr<PortWatcher>> m_watchers;
    std::map<QString, std::unique_ptr<RemoteBoardWatch>> m_remote;
    // How long a remote port must be quiet after a board before the next one counts as new.
    static constexpr std::chrono::milliseconds kRemoteQuiet{2000};
    std::chrono::milliseconds m_busyRetry{1000};
    QSet<QString> m_leftAlone;
    std::map<QString, std::unique_ptr<BoardRun>> m_running;
    std::vector<std::unique_ptr<BoardRun>> m_ended;
    // Flashed and present ever since: not flashed again until they vanish.
    QSet<QString> m_done;
    // Vanished during their run and back again: flashed anew once the run ends.
    QSet<QString> m_returned;
    // Would not open: tried again after a while, while present.
    QSet<QString> m_busy;
    Clock m_clock;
    qint64 m_startedAt = 0;
    std::optional<qint64> m_stoppedAt;
    StationTally m_tally;
    bool m_stopped = false;
};
