/*
 * Runs one BoardRun for each port that appears, on this machine through glob watchers or on
 * another through remote watches, and both kinds arrive in onAppeared(). A run lives in m_running
 * until it finishes; onBoardFinished() then records it and decides what comes next for the port:
 * another run, a wait for the port to be free, or rest until it vanishes. The sets m_done,
 * m_returned and m_busy hold that decision between signals. stop() closes all this down by
 * interrupting the runs, whose results still pass through onBoardFinished().
 */
#include "production/Station.h"

#include "production/RunRecords.h"
#include "values/Failure.h"
#include "values/PortName.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {
qint64 monotonicMilliseconds() {
    QElapsedTimer clock;
    // A timer just started has the present reading of its clock as its reference, so the values of
    // separate calls can be subtracted from each other.
    clock.start();
    return clock.msecsSinceReference();
}
} // namespace

Station::Station(FlashSettings settings, RunRecords& records, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_records(records)
    , m_clock(monotonicMilliseconds) {
    // A board on a desk's console is left alone; it waits as busy until the console ends.
    m_settings.borrowFromConsole = false;
}

Station::~Station() = default;

void Station::start(const QString& ports) {
    for (QString entry : ports.split(',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (PortName::looksLikeUrl(entry))
            watchRemote(entry);
        else
            watchGlob(entry);
    }
    // A glob or URL that is refused has thrown before this, so only a list without entries, such
    // as "" or ",", ends here.
    if (m_watchers.empty() && m_remote.empty())
        throw Failure(QStringLiteral("no ports to watch in '%1'").arg(ports));
    // The remote watches listen only after the whole list is accepted, so a bad last entry leaves
    // none of them holding a connection. No board has been flashed yet, hence no quiet time is
    // asked for.
    for (const auto& [url, watch] : m_remote)
        watch->listen(false);
    m_startedAt = m_clock();
    m_startedWall = QDateTime::currentDateTimeUtc();
}

double Station::seconds() const {
    // Started at 5000 and stopped at 65500, this gives 60.5 however much later it is asked.
    return double(m_stoppedAt.value_or(m_clock()) - m_startedAt) / 1000;
}

QStringList Station::portsListed(const QString& ports) {
    QStringList globbed;
    QStringList remote;
    try {
        for (const QString& entry : ports.split(',', Qt::SkipEmptyParts)) {
            if (PortName::looksLikeUrl(entry.trimmed()))
                remote << PortName::parse(entry.trimmed()).shown();
            else
                globbed << PortWatcher::portsMatching(entry.trimmed());
        }
    } catch (const Failure&) {
        return {};
    }
    return globbed + remote;
}

void Station::watchGlob(const QString& glob) {
    auto watcher = std::make_unique<PortWatcher>();
    if (const auto problem = watcher->watch(glob))
        throw PortWatcher::GlobRefusal(*problem, glob);
    connect(watcher.get(), &PortWatcher::appeared, this, &Station::onAppeared);
    connect(watcher.get(), &PortWatcher::vanished, this, &Station::onVanished);
    m_watchers.push_back(std::move(watcher));
}

void Station::watchRemote(const QString& url) {
    // Known by the name its boards' reports carry.
    const QString shown = PortName::parse(url).shown();
    auto watch = std::make_unique<RemoteBoardWatch>(shown, kRemoteQuiet);
    connect(watch.get(), &RemoteBoardWatch::boardArrived, this, &Station::onAppeared);
    // A URL listed twice keeps its first watch, as emplace() leaves an existing key alone.
    m_remote.emplace(shown, std::move(watch));
}

bool Station::isPresent(const QString& port) const {
    return std::any_of(m_watchers.cbegin(), m_watchers.cend(),
                       [&port](const auto& watcher) { return watcher->isPresent(port); });
}

void Station::stop() {
    if (m_stopped)
        return;
    // Set before any board is interrupted: the boards finish while this method runs, and
    // onBoardFinished() must already see the flag so that it starts nothing new. The stop time
    // comes before recordRun(), which reads it.
    m_stopped = true;
    m_stoppedAt = m_clock();
    recordRun();
    for (const auto& watcher : m_watchers)
        watcher->disconnect(this);
    for (const auto& [url, watch] : m_remote) {
        watch->disconnect(this);
        watch->stop();
    }
    // Ending a board takes it out of the map.
    std::vector<BoardRun*> running;
    for (const auto& [port, board] : m_running)
        running.push_back(board.get());
    for (BoardRun* board : running)
        board->interrupt();
}

// The ledger counts boards per hour over the same time as the tally: the run's, on this clock.
void Station::recordRun() {
    // The wall time is set at the end of start(); without it there was no run to record.
    if (!m_startedWall.isValid())
        return;
    const RunLabels& labels = m_settings.labels;
    const ImageInfo& image = m_records.image();
    m_records.addRun({BoardRecord::newAttemptKey(), labels.station, labels.operatorName, labels.lot,
                      image.path, QString::fromLatin1(image.sha256), m_startedWall,
                      m_startedWall.addMSecs(*m_stoppedAt - m_startedAt)});
}

void Station::onAppeared(const QString& port) {
    if (m_leftAlone.contains(port))
        return;
    // A port that comes back during its run is only remembered, since a port has one run at a
    // time; onBoardFinished() starts the next. Remote ports never enter m_done, so each arrival on
    // them starts a board.
    if (m_running.count(port) != 0)
        m_returned.insert(port);
    else if (!m_done.contains(port))
        startBoard(port);
}

void Station::onVanished(const QString& port) {
    // Forgetting the port here is what lets it be flashed again when it returns. A run still going
    // is not touched; it ends by itself.
    m_done.remove(port);
    m_returned.remove(port);
    m_busy.remove(port);
    emit portVanished(port);
}

void Station::startBoard(const QString& port) {
    auto board = std::make_unique<BoardRun>(port, m_settings);
    BoardRun& started = *board;
    connect(&started, &BoardRun::finished, this, [this, &started] { onBoardFinished(started); });
    // The board is in the map before it starts, so that onBoardFinished() finds it however soon it
    // ends. boardStarted goes out before start(), which lets listeners connect before the run's
    // first signals.
    m_running.emplace(port, std::move(board));
    emit boardStarted(started);
    started.start();
}

void Station::onBoardFinished(const BoardRun& board) {
    // A copy, because the report is used to the end of this method. Its port must equal the key
    // the run was started under, or extract() finds nothing to move.
    const BoardReport report = board.report();
    // The board is inside its own signal: it goes once that returns.
    m_ended.push_back(std::move(m_running.extract(report.port).mapped()));
    QTimer::singleShot(0, this, [this] { m_ended.clear(); });
    // While the station runs and the port is present, a busy port is neither recorded nor tallied.
    // After a stop or once the port has vanished, the same result is recorded like any other.
    if (report.cause == FailureCause::PortBusy && !m_stopped && isPresent(report.port))
        return retryWhenFree(report);
    m_records.add(report);
    m_tally.count(report);
    emit boardFinished(report);
    if (m_stopped || report.outcome == BoardReport::Outcome::Interrupted)
        return;
    // This comes before the presence check because isPresent() asks the glob watchers alone, which
    // do not watch URLs.
    if (const auto remote = m_remote.find(report.port); remote != m_remote.end())
        return remote->second->listen(true);
    if (!isPresent(report.port))
        return;
    if (m_returned.remove(report.port))
        startBoard(report.port);
    else
        m_done.insert(report.port);
}

void Station::retryWhenFree(const BoardReport& report) {
    const QString port = report.port;
    m_busy.insert(port);
    // The retry below serves a board that came back during the run, so its mark is dropped to
    // avoid a second run for it.
    m_returned.remove(port);
    emit portBusy(port, report.error);
    QTimer::singleShot(m_busyRetry, this, [this, port] {
        // Gone meanwhile, unticked, or started anew by its return.
        if (!m_stopped && m_busy.remove(port) && !m_leftAlone.contains(port) &&
            m_running.count(port) == 0 && isPresent(port))
            startBoard(port);
    });
}
