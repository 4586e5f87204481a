/*
 * Runs one BoardRun per port side by side and counts their endings; the last one triggers the
 * joint result. Reports enter the records in the order boards finish, but finished() lists them in
 * port order.
 */
#include "production/MultiFlash.h"

#include "production/RunRecords.h"

MultiFlash::MultiFlash(const QStringList& ports, const FlashSettings& settings, RunRecords& records,
                       QObject* parent)
    : QObject(parent)
    , m_records(records) {
    for (const QString& port : ports) {
        m_boards.push_back(std::make_unique<BoardRun>(port, settings));
        BoardRun& board = *m_boards.back();
        // The reference stays valid while the vector grows, since only the pointers move, not the
        // boards.
        connect(&board, &BoardRun::finished, this, [this, &board] { onBoardFinished(board); });
    }
}

MultiFlash::~MultiFlash() = default;

void MultiFlash::start() {
    // A loop of its own, so that every board has been announced before the first one starts.
    for (const auto& board : m_boards)
        emit boardStarting(*board);
    for (const auto& board : m_boards)
        board->start();
}

void MultiFlash::interrupt() {
    if (m_interrupted)
        return;
    m_interrupted = true;
    emit interrupting();
    // A board ends within this call, so onBoardFinished() runs inside the loop, and finished() may
    // be emitted before interrupt() returns.
    for (const auto& board : m_boards)
        board->interrupt();
}

void MultiFlash::onBoardFinished(const BoardRun& board) {
    m_records.add(board.report());
    if (++m_finished < m_boards.size())
        return;
    std::vector<BoardReport> reports;
    for (const auto& each : m_boards)
        reports.push_back(each->report());
    emit finished(reports);
}
