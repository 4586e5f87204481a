/*
 * Shows many boards at once, in one of two ways. On a terminal it keeps a block of one row per
 * board and redraws it in place; elsewhere it prints a line per phase change and per tenth of
 * progress. The boards' signals update m_rows, and scheduleRedraw() gathers the changes for the
 * timer. m_drawnRows tells how many rows stand above the cursor, so whatever prints during the run
 * must go through printLine() or redraw() to keep it true.
 */
#include "views/MultiBoardView.h"

#include "production/BoardRun.h"
#include "values/PrintableName.h"
#include "views/ProgressDisplay.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// Often enough to look live, seldom enough that 16 boards cost nothing.
constexpr auto kRedrawInterval = 100ms;

QString phaseName(BoardRun::Phase phase, const BoardReport& report) {
    switch (phase) {
    case BoardRun::Phase::Opening:
        return QStringLiteral("opening");
    case BoardRun::Phase::Downloading:
        return QStringLiteral("downloading");
    case BoardRun::Phase::Resetting:
        return QStringLiteral("resetting");
    case BoardRun::Phase::Booting:
        return QStringLiteral("booting");
    case BoardRun::Phase::Done:
        return report.outcomeName();
    }
    return {};
}

QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}
} // namespace

MultiBoardView::MultiBoardView(std::FILE* out, QObject* parent)
    : QObject(parent)
    , m_out(out)
    , m_terminal(isTerminal(out)) {
    m_redrawTimer.setInterval(kRedrawInterval);
    // Single shot, and not restarted while running, so a burst of signals costs one redraw per
    // interval.
    m_redrawTimer.setSingleShot(true);
    connect(&m_redrawTimer, &QTimer::timeout, this, &MultiBoardView::redraw);
}

void MultiBoardView::watch(BoardRun& board) {
    // The handlers keep an index, not a reference to the row, because m_rows may move its elements
    // when the next board is added.
    const std::size_t row = m_rows.size();
    Row added;
    added.port = printableName(board.port());
    added.state = phaseName(board.phase(), board.report());
    m_rows.push_back(added);
    m_portWidth = std::max(m_portWidth, int(added.port.size()));
    connect(&board, &BoardRun::phaseChanged, this, [this, row, &board] { onPhase(row, board); });
    connect(&board, &BoardRun::message, this,
            [this, row](const QString& text) { onMessage(row, text); });
    connect(&board, &BoardRun::progress, this, [this, row, &board](qint64 done, qint64 total) {
        onProgress(row, done, total, board.report().facts.transferSeconds);
    });
    scheduleRedraw();
}

void MultiBoardView::interrupted() {
    m_interrupted = true;
    printLine(QStringLiteral("Interrupted: cancelling every transfer."));
}

void MultiBoardView::onPhase(std::size_t row, const BoardRun& board) {
    m_rows[row].state = phaseName(board.phase(), board.report());
    // On a terminal the row itself shows the phase. After an interrupt the phase lines stop,
    // though rows are still updated.
    if (!m_terminal && !m_interrupted)
        printLine(m_rows[row].port + QStringLiteral(": ") + m_rows[row].state);
    scheduleRedraw();
}

void MultiBoardView::onMessage(std::size_t row, const QString& text) {
    if (m_interrupted)
        return;
    Row& board = m_rows[row];
    // Text may arrive in pieces, so the unfinished end waits for its newline: "ab\ncd" prints "ab"
    // and keeps "cd", and a following "e\n" prints "cde".
    board.partialLine += QString(text).remove(QLatin1Char('\r'));
    const qsizetype end = board.partialLine.lastIndexOf(QLatin1Char('\n'));
    if (end < 0)
        return;
    const QStringList lines = board.partialLine.left(end).split(QLatin1Char('\n'));
    board.partialLine.remove(0, end + 1);
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            printLine(board.port + QStringLiteral(": ") + line.trimmed());
    }
}

void MultiBoardView::onProgress(std::size_t row, qint64 done, qint64 total, double seconds) {
    Row& board = m_rows[row];
    board.done = done;
    board.total = total;
    board.seconds = seconds;
    if (m_terminal) {
        scheduleRedraw();
        return;
    }
    // Off a terminal a line appears only when the tenth changes: 250 of 1000 gives 2, 290 still
    // gives 2 and prints nothing, 300 gives 3. A total of zero counts as 10, which also avoids
    // dividing by it.
    const int tenth = total > 0 ? int(done * 10 / total) : 10;
    if (tenth != board.lastTenth) {
        board.lastTenth = tenth;
        printLine(board.port + QStringLiteral(": ") +
                  ProgressDisplay::describe(done, total, seconds));
    }
}

QString MultiBoardView::rowText(const Row& row) const {
    // Negative widths pad on the right, so the columns line up below each other.
    QString text = QStringLiteral("%1  %2").arg(row.port, -m_portWidth).arg(row.state, -11);
    if (row.total > 0)
        text += QStringLiteral("  ") + ProgressDisplay::describe(row.done, row.total, row.seconds);
    return text;
}

void MultiBoardView::printLine(const QString& text) {
    if (!m_terminal) {
        write(text + QLatin1Char('\n'));
        return;
    }
    // Up to the first row, clear them all, the line, then the rows again beneath it.
    if (m_drawnRows > 0)
        write(QStringLiteral("\033[%1F\033[J").arg(m_drawnRows));
    write(text + QLatin1Char('\n'));
    // Zero makes redraw() start beneath the new line instead of moving up over it.
    m_drawnRows = 0;
    redraw();
}

void MultiBoardView::scheduleRedraw() {
    if (m_terminal && !m_redrawTimer.isActive())
        m_redrawTimer.start();
}

void MultiBoardView::redraw() {
    if (!m_terminal)
        return;
    // This drawing already shows what a pending timer would have drawn.
    m_redrawTimer.stop();
    QString text;
    // Moves the cursor up to the start of the first row drawn last time.
    if (m_drawnRows > 0)
        text += QStringLiteral("\033[%1F").arg(m_drawnRows);
    // Each line is cleared first, or the end of a longer old text would remain behind a shorter
    // new one.
    for (const Row& row : m_rows)
        text += QStringLiteral("\033[K") + rowText(row) + QLatin1Char('\n');
    write(text);
    m_drawnRows = int(m_rows.size());
}

void MultiBoardView::summarize(const std::vector<BoardReport>& reports) {
    // Brings the rows to their final state before the table goes beneath them. The table is not
    // counted in m_drawnRows, so a later redraw would move up into it.
    redraw();
    // Starts at the width of the title "MAC", which is also enough for a dash.
    int macWidth = 3;
    for (const BoardReport& report : reports)
        macWidth = std::max(macWidth, int(report.mac().size()));
    QString table = QStringLiteral("\n%1  %2  %3  %4  %5\n")
                        .arg(QStringLiteral("PORT"), -m_portWidth)
                        .arg(QStringLiteral("MAC"), -macWidth)
                        .arg(QStringLiteral("OUTCOME"), -11)
                        .arg(QStringLiteral("SECONDS"), 8)
                        .arg(QStringLiteral("KBIT/S"), 8);
    QString failures;
    int succeeded = 0;
    for (const BoardReport& report : reports) {
        const bool success = report.outcome == BoardReport::Outcome::Success;
        succeeded += success ? 1 : 0;
        table += QStringLiteral("%1  %2  %3  %4  %5\n")
                     .arg(printableName(report.port), -m_portWidth)
                     .arg(orDash(report.mac()), -macWidth)
                     .arg(report.outcomeName(), -11)
                     .arg(report.seconds(), 8, 'f', 2)
                     .arg(success && report.kbitPerSecond()
                              ? QString::number(*report.kbitPerSecond(), 'f', 1)
                              : QStringLiteral("-"),
                          8);
        // Every outcome but Success gets a line here, Skipped included, and is left out of the
        // count of flashed boards: two successes and one skipped read "2 of 3".
        if (!success)
            failures += QStringLiteral("%1 %2: %3\n")
                            .arg(printableName(report.port), report.outcomeName(), report.error);
    }
    table += failures;
    table += QStringLiteral("%1 of %2 boards flashed.\n").arg(succeeded).arg(reports.size());
    write(table);
}

void MultiBoardView::write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    // Flushed at once, since a redrawn row need not fill the stream's buffer and would otherwise
    // show late.
    std::fflush(m_out);
}
