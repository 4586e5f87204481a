/*
 * Shows the run of one board as it happens, driven by the signals that watch() connects. Progress,
 * chip messages and the closing "Wrote" line go to the stream given to the constructor; messages
 * from the opening phase and reset errors go out as notes. After interrupted(), further board
 * messages are dropped.
 */
#include "SingleBoardView.h"

#include "BoardFlash.h"
#include "CommandLine.h"

SingleBoardView::SingleBoardView(std::FILE* out, QObject* parent)
    : QObject(parent)
    , m_out(out)
    , m_progress(out) {}

void SingleBoardView::watch(BoardFlash& board) {
    // The lambda holds the board by reference. That is sound because the board is also the sender:
    // its connections end with it.
    connect(&board, &BoardFlash::message, this,
            [this, &board](const QString& text) { onMessage(board, text); });
    connect(&board, &BoardFlash::progress, this,
            [this](qint64 done, qint64 total) { m_progress.update(done, total); });
    connect(&board, &BoardFlash::transferEnded, this,
            [this, &board](bool success) { onTransferEnded(board, success); });
    connect(&board, &BoardFlash::resetEnded, this, &SingleBoardView::onResetEnded);
}

void SingleBoardView::interrupted() {
    // Printed directly through m_progress, so the flag that silences onMessage() does not affect
    // it.
    m_progress.print(QStringLiteral("Interrupted: cancelling the transfer.\n"));
    m_interrupted = true;
}

// The reports are not needed: the result line was printed when the transfer ended, so only the
// progress display is left to close.
void SingleBoardView::summarize(const std::vector<BoardReport>&) {
    m_progress.finish();
}

void SingleBoardView::onMessage(const BoardFlash& board, const QString& text) {
    if (m_interrupted)
        return;
    if (board.phase() == BoardFlash::Phase::Opening)
        CommandLine::printNote(text);
    else
        m_progress.print(text);
}

void SingleBoardView::onTransferEnded(const BoardFlash& board, bool success) {
    m_progress.finish();
    // The display is finished in either case, but the line is for written images only: a failed
    // transfer has no result to state, and a job writes no image.
    if (!success || board.runsJob())
        return;
    const BoardReport& report = board.report();
    std::fprintf(m_out, "Wrote %lld bytes in %.2f s (%.1f kbit/s)\n", report.bytesSent,
                 report.transferSeconds, report.kbitPerSecond());
    std::fflush(m_out);
}

void SingleBoardView::onResetEnded(const QString& error) {
    if (error.isEmpty())
        m_progress.print(QStringLiteral("The chip was reset.\n"));
    else
        CommandLine::printNote(QStringLiteral("Could not reset the chip: ") + error);
}
