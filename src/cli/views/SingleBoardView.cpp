/*
 * Turns one board's signals into terminal output. watch() connects them, and progress, ordinary
 * messages and results pass through the shared ProgressDisplay on standard error, which keeps them
 * from landing inside the progress line. A message accepted by the answer test goes to standard
 * output instead. summarize() closes the progress line and adds what only the final reports tell.
 */
#include "views/SingleBoardView.h"

#include "options/CommandLine.h"
#include "production/BoardRun.h"
#include "values/GainTable.h"
#include "values/MacReply.h"
#include "views/StandardOutput.h"

bool Answers::isMacReply(const QString& message) {
    return MacReply::parse(message).mac.has_value();
}

bool Answers::isGainReply(const QString& message) {
    return GainTable::fromReply(message.trimmed()).has_value();
}

SingleBoardView::SingleBoardView(AnswerTest answer, QObject* parent)
    : QObject(parent)
    , m_answer(answer)
    , m_progress(stderr) {}

void SingleBoardView::watch(BoardRun& board) {
    // The lambdas hold the board by reference; as it is the sender and this view the context
    // object, the connection ends when either is destroyed.
    connect(&board, &BoardRun::message, this,
            [this, &board](const QString& text) { onMessage(board, text); });
    connect(&board, &BoardRun::progress, this,
            [this](qint64 done, qint64 total) { m_progress.update(done, total); });
    connect(&board, &BoardRun::transferEnded, this,
            [this, &board](bool success) { onTransferEnded(board, success); });
    connect(&board, &BoardRun::resetEnded, this, &SingleBoardView::onResetEnded);
    connect(&board, &BoardRun::booted, this, [this](const QString& text, double seconds) {
        m_progress.print(
            QStringLiteral("Booted: \"%1\" seen after %2 s\n").arg(text).arg(seconds, 0, 'f', 1));
    });
}

void SingleBoardView::interrupted() {
    // Only onMessage() looks at the flag, so worker messages fall silent while progress, transfer
    // and reset results are still shown.
    m_progress.print(QStringLiteral("Interrupted: cancelling the transfer.\n"));
    m_interrupted = true;
}

void SingleBoardView::summarize(const std::vector<BoardReport>& reports) {
    // Closes an open progress line first, because printNote() does not go through the display and
    // would not end that line.
    m_progress.finish();
    for (const BoardReport& report : reports) {
        if (report.outcome == BoardReport::Outcome::NotBooted)
            CommandLine::printNote(QStringLiteral("Not booted: ") + report.error);
        else if (report.outcome == BoardReport::Outcome::Skipped)
            m_progress.print(QStringLiteral("Skipped: the ledger shows %1 flashed with this "
                                            "image already.\n")
                                 .arg(report.mac()));
    }
}

void SingleBoardView::onMessage(const BoardRun& board, const QString& text) {
    // Tested before the answer check, so a reply that arrives after the interruption does not
    // reach standard output either.
    if (m_interrupted)
        return;
    // A null test means no message is an answer. A matching reply is trimmed and given exactly one
    // newline, whatever line ending it came with.
    if (m_answer && m_answer(text)) {
        StandardOutput::write(text.trimmed() + QLatin1Char('\n'));
        return;
    }
    if (board.phase() == BoardRun::Phase::Opening)
        CommandLine::printNote(text);
    else
        m_progress.print(text);
}

void SingleBoardView::onTransferEnded(const BoardRun& board, bool success) {
    // Runs for every outcome, so an open progress line is ended even when no "Wrote" line follows.
    m_progress.finish();
    if (!success || board.runsJob())
        return;
    const BoardReport& report = board.report();
    QString wrote = QString::asprintf("Wrote %lld bytes in %.2f s", report.facts.bytesAcknowledged,
                                      report.facts.transferSeconds);
    // The rate is optional; without one the line ends after the seconds.
    if (const auto rate = report.kbitPerSecond())
        wrote += QString::asprintf(" (%.1f kbit/s)", *rate);
    m_progress.print(wrote + QLatin1Char('\n'));
}

void SingleBoardView::onResetEnded(const QString& error) {
    // An empty error text stands for success.
    if (error.isEmpty())
        m_progress.print(QStringLiteral("The chip was reset.\n"));
    else
        CommandLine::printNote(QStringLiteral("Could not reset the chip: ") + error);
}
