#include "line/Station.h"

#include "line/RunRecords.h"

#include <QTimer>

Station::Station(FlashSettings settings, RunRecords& records, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_records(records) {
    connect(&m_watcher, &PortWatcher::appeared, this, &Station::onAppeared);
    connect(&m_watcher, &PortWatcher::vanished, this, &Station::onVanished);
}

Station::~Station() = default;

QString Station::start(const QString& glob) {
    const QString error = m_watcher.watch(glob);
    if (error.isEmpty())
        m_clock.start();
    return error;
}

void Station::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_watcher.disconnect(this);
    // Ending a board takes it out of the map.
    std::vector<BoardRun*> running;
    for (const auto& [port, board] : m_running)
        running.push_back(board.get());
    for (BoardRun* board : running)
        board->interrupt();
}

void Station::onAppeared(const QString& port) {
    if (m_leftAlone.contains(port))
        return;
    if (m_running.count(port) != 0)
        m_returned.insert(port);
    else if (!m_done.contains(port))
        startBoard(port);
}

void Station::onVanished(const QString& port) {
    m_done.remove(port);
    m_returned.remove(port);
    emit portVanished(port);
}

void Station::startBoard(const QString& port) {
    auto board = std::make_unique<BoardRun>(port, m_settings);
    BoardRun& started = *board;
    connect(&started, &BoardRun::finished, this, [this, &started] { onBoardFinished(started); });
    m_running.emplace(port, std::move(board));
    emit boardStarted(started);
    started.start();
}

void Station::onBoardFinished(const BoardRun& board) {
    const BoardReport report = board.report();
    // The board is inside its own signal: it goes once that returns.
    m_ended.push_back(std::move(m_running.extract(report.port).mapped()));
    QTimer::singleShot(0, this, [this] { m_ended.clear(); });
    m_records.add(report);
    m_tally.count(report);
    emit boardFinished(report);
    if (m_stopped || report.outcome == BoardReport::Outcome::Interrupted ||
        !m_watcher.isPresent(report.port))
        return;
    if (m_returned.remove(report.port))
        startBoard(report.port);
    else
        m_done.insert(report.port);
}
