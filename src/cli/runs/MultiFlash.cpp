/*
 * Flashes several boards side by side, one BoardRun per port, and folds their ends into one exit
 * status. The constructor creates the boards and hooks each to the view, then start() sets them
 * going. Each board's finished signal lands in onBoardFinished(), which reports and records that
 * board; the last one also brings the summary and the finished signal.
 */
#include "runs/MultiFlash.h"

#include "options/CommandLine.h"
#include "options/RecordOptions.h"

#include <algorithm>

MultiFlash::MultiFlash(const QStringList& ports, const FlashSettings& settings, ImageInfo image,
                       FlashView& view, ReportLog& report, QObject* parent)
    : QObject(parent)
    , m_image(std::move(image))
    , m_view(view)
    , m_report(report) {
    for (const QString& port : ports) {
        m_boards.push_back(std::make_unique<BoardRun>(port, settings));
        BoardRun& board = *m_boards.back();
        m_view.watch(board);
        // The captured reference stays good while m_boards grows, since the vector moves only the
        // owning pointers.
        connect(&board, &BoardRun::finished, this, [this, &board] { onBoardFinished(board); });
    }
}

MultiFlash::~MultiFlash() = default;

void MultiFlash::start() {
    for (const auto& board : m_boards)
        board->start();
}

// Each board's worker cancels its transfer and closes its port as it stops.
void MultiFlash::interrupt(int exitStatus) {
    if (m_interruptStatus != 0)
        return;
    m_interruptStatus = exitStatus;
    m_view.interrupted();
    for (const auto& board : m_boards)
        board->interrupt();
}

void MultiFlash::onBoardFinished(const BoardRun& board) {
    if (const QString error = m_report.append(board.report(), m_image); !error.isEmpty())
        CommandLine::printNote(error);
    if (m_records)
        m_records->record(board.report().toRecord(m_image));
    // With three boards the first two ends return here and the third goes on.
    if (++m_finished < m_boards.size())
        return;
    std::vector<BoardReport> reports;
    for (const auto& each : m_boards)
        reports.push_back(each->report());
    m_view.summarize(reports);
    const bool allSucceeded = std::all_of(reports.begin(), reports.end(), [](const auto& report) {
        return report.outcome == BoardReport::Outcome::Success ||
               report.outcome == BoardReport::Outcome::Skipped;
    });
    // An interrupt's status wins even when every board succeeded; otherwise a lost report line
    // turns 0 into 1.
    const int status = m_interruptStatus != 0                  ? m_interruptStatus
                       : allSucceeded && !m_report.lostLines() ? 0
                                                               : 1;
    emit finished(RecordOptions::finish(m_records, status));
}
