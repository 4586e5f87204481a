#include "figures/BoardTally.h"

#include "board/BoardReport.h"
#include "figures/BoardKey.h"

void BoardTally::count(const BoardReport& report) {
    using Outcome = BoardReport::Outcome;
    if (report.outcome == Outcome::Skipped) {
        ++m_skipped;
        return;
    }
    ++m_attempts;
    // A stop says nothing of the board it cut short.
    if (report.outcome == Outcome::Interrupted) {
        ++m_interrupted;
        return;
    }
    countAttempt(BoardKey::of(report), BoardKey::placeOf(report),
                 report.outcome == Outcome::Success);
}

void BoardTally::countAttempt(const QString& key, const QString& place, bool passed) {
    if (key.isEmpty())
        return countUnanswered(place, passed);
    // The boards that never answered here were this one, put back.
    const QList<int> waiting = m_waiting.take(place);
    int number = m_byKey.value(key, -1);
    if (number < 0 && !waiting.isEmpty()) {
        number = waiting.constFirst();
    } else if (number < 0) {
        number = m_nextBoard++;
        m_boards[number].firstPassed = passed;
    }
    m_byKey.insert(key, number);
    for (int joined : waiting) {
        if (joined != number)
            m_boards.erase(joined);
    }
    BoardStanding& board = m_boards[number];
    board.answered = true;
    board.passed = passed;
}

void BoardTally::countUnanswered(const QString& place, bool passed) {
    const int number = m_nextBoard++;
    m_boards[number] = {false, passed, passed};
    // A chip that never answered is put back where it was; one that passed without its key
    // (none was asked for) is done.
    if (!passed)
        m_waiting[place].append(number);
}

Figures BoardTally::figures(double runningSeconds) const {
    Figures figures;
    for (const auto& [number, standing] : m_boards)
        figures.countBoards(standing);
    figures.attempts = m_attempts;
    figures.skipped = m_skipped;
    figures.runningSeconds = runningSeconds;
    return figures;
}
