/*
 * Flashes each board that the port watcher announces, with any number of runs going on at once. A
 * port moves from m_running to m_done when its run ends with the board still there, and vanishing
 * takes it out of m_done so that the next appearance starts a new run. m_returned marks ports that
 * appeared again during their run. Each finished run is logged, recorded, printed and counted in
 * onBoardFinished(); interrupt() ends the runs, prints the totals and emits finished().
 */
#include "Station.h"

#include "BoardReport.h"
#include "PrintableName.h"
#include "RecordOptions.h"

#include <QTimer>

Station::Station(FlashSettings settings, ImageInfo image, ReportLog& report, std::FILE* out,
                 QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_image(std::move(image))
    , m_report(report)
    , m_out(out) {
    connect(&m_watcher, &PortWatcher::appeared, this, &Station::onAppeared);
    connect(&m_watcher, &PortWatcher::vanished, this, &Station::onVanished);
}

Station::~Station() = default;

QString Station::start(const QString& glob) {
    const QString error = m_watcher.watch(glob);
    if (!error.isEmpty())
        return error;
    // The clock behind the boards-per-hour figure starts only after the glob was accepted.
    m_clock.start();
    write(stderr, QStringLiteral("Waiting for boards on %1; Ctrl-C ends.\n").arg(glob));
    return {};
}

void Station::interrupt(int exitStatus) {
    // The stored status doubles as the "already interrupted" mark, so exitStatus must not be 0 or
    // a second call would go through again.
    if (m_interruptStatus != 0)
        return;
    m_interruptStatus = exitStatus;
    // With the watcher cut off first, no newly appearing port can start a run while the others are
    // being ended.
    m_watcher.disconnect(this);
    // Ending a board takes it out of the map.
    std::vector<BoardRun*> running;
    // The pointers are copied because a run that finishes inside interrupt() is extracted from
    // m_running, which would break a loop over the map itself. They stay valid meanwhile, as
    // m_ended keeps a finished run until the event loop turns.
    for (const auto& [port, board] : m_running)
        running.push_back(board.get());
    for (BoardRun* board : running)
        board->interrupt();
    printSummary();
    // A lost report line outweighs the interrupt that ends every station.
    emit finished(RecordOptions::finish(m_records, m_report.lostLines() ? 1 : exitStatus));
}

// A port with a run still going is only remembered, since m_running holds one run per port. A port
// in m_done is ignored.
void Station::onAppeared(const QString& port) {
    if (m_running.count(port) != 0)
        m_returned.insert(port);
    else if (!m_done.contains(port))
        startBoard(port);
}

// The run itself is left to end in its own way. Clearing m_returned matters when a board comes
// back during its run and leaves again: it must not be flashed anew when the run ends.
void Station::onVanished(const QString& port) {
    write(stderr, QStringLiteral("%1: removed\n").arg(printableName(port)));
    m_done.remove(port);
    m_returned.remove(port);
}

void Station::startBoard(const QString& port) {
    auto board = std::make_unique<BoardRun>(port, m_settings);
    BoardRun& started = *board;
    connect(&started, &BoardRun::finished, this, [this, &started] { onBoardFinished(started); });
    // The run is in the map before start(), so onBoardFinished() finds it even if it finishes at
    // once. The reference stays good because moving the unique_ptr does not move the board.
    m_running.emplace(port, std::move(board));
    write(stderr, QStringLiteral("%1: flashing\n").arg(port));
    started.start();
}

void Station::onBoardFinished(const BoardRun& board) {
    const BoardReport report = board.report();
    // The board is inside its own signal: it goes once that returns.
    m_ended.push_back(std::move(m_running.extract(report.port).mapped()));
    QTimer::singleShot(0, this, [this] { m_ended.clear(); });
    // A report line that cannot be written does not stop the station; interrupt() turns lost lines
    // into exit status 1.
    if (const QString error = m_report.append(report, m_image); !error.isEmpty())
        write(stderr, error + QLatin1Char('\n'));
    if (m_records)
        m_records->record(report.toRecord(m_image));
    printResult(report);
    switch (report.outcome) {
    case BoardReport::Outcome::Success:
        ++m_flashed;
        break;
    case BoardReport::Outcome::Failed:
    case BoardReport::Outcome::NotBooted:
        ++m_failed;
        break;
    case BoardReport::Outcome::Skipped:
        ++m_skipped;
        break;
    case BoardReport::Outcome::Interrupted:
        ++m_interrupted;
        // Returns before the restart logic, so an interrupted board is neither flashed again nor
        // marked as done.
        return;
    }
    if (!m_watcher.isPresent(report.port))
        return;
    // remove() is true only if the port was in the set. A port that left and came back during its
    // run starts over here, while one that stayed goes to m_done, whatever its outcome: a failed
    // board is retried only after it has been taken out.
    if (m_returned.remove(report.port))
        startBoard(report.port);
    else
        m_done.insert(report.port);
}

void Station::printResult(const BoardReport& report) {
    QString line = QStringLiteral("%1: %2 in %3 s")
                       .arg(printableName(report.port), report.outcomeName())
                       .arg(report.seconds(), 0, 'f', 2);
    const auto rate = report.kbitPerSecond();
    if (report.outcome == BoardReport::Outcome::Success && rate)
        line += QStringLiteral(", %1 kbit/s").arg(*rate, 0, 'f', 1);
    if (!report.mac().isEmpty())
        line += QStringLiteral(", MAC %1").arg(report.mac());
    if (report.outcome == BoardReport::Outcome::Failed ||
        report.outcome == BoardReport::Outcome::NotBooted)
        line += QStringLiteral(": ") + report.error;
    write(m_out, line + QLatin1Char('\n'));
}

void Station::printSummary() {
    const double hours = double(m_clock.elapsed()) / 3'600'000;
    QString summary =
        QStringLiteral("Station: %1 boards flashed, %2 failed").arg(m_flashed).arg(m_failed);
    if (m_skipped > 0)
        summary += QStringLiteral(", %1 skipped").arg(m_skipped);
    if (m_interrupted > 0)
        summary += QStringLiteral(", %1 interrupted").arg(m_interrupted);
    // A rate over less than a minute says nothing a line can plan with.
    const double seconds = hours * 3600;
    // After 30 min, hours is 0.5 and 20 flashed boards read as 40.0 boards per hour over 30.0 min.
    // The short branch also keeps the division away from an elapsed time of zero.
    if (seconds < 60)
        summary += QStringLiteral(" in %1 s.\n").arg(seconds, 0, 'f', 1);
    else
        summary += QStringLiteral(", %1 boards per hour over %2 min.\n")
                       .arg(m_flashed / hours, 0, 'f', 1)
                       .arg(hours * 60, 0, 'f', 1);
    write(m_out, summary);
}

void Station::write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed on each write, so that a line shows at once even when the stream is a pipe or a
    // file.
    std::fflush(stream);
}
