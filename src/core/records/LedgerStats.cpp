/*
 * Counts a list of attempts in memory, once for the whole line and, if asked, once more per
 * station or port. Each tally remembers the boards it has seen and those that passed, so repeated
 * attempts add to the attempts but not to the boards.
 */
#include "records/LedgerStats.h"

#include <QSet>

namespace {
class GroupTally {
public:
    // The first attempt seen of a board decides firstPassed, so the order of the calls matters. A
    // board that fails and then succeeds gives 2 attempts, 1 board, firstPassed 0, passed 1 and
    // one failure under its cause.
    void add(const BoardRecord& attempt) {
        if (attempt.outcome == BoardOutcome::Skipped) {
            ++m_group.skipped;
            return;
        }
        ++m_group.attempts;
        extendSpan(attempt);
        const QString board = attempt.boardKey();
        const bool success = attempt.outcome == BoardOutcome::Success;
        if (!m_boards.contains(board)) {
            m_boards.insert(board);
            ++m_group.boards;
            m_group.firstPassed += success ? 1 : 0;
        }
        if (success)
            m_passedBoards.insert(board);
        else
            ++m_group.failuresByCause[attempt.failureCause()];
    }

    // Passed and failed are worked out only here, because a later success can still turn a failed
    // board into a passed one.
    StatsGroup result(const QString& key) const {
        StatsGroup group = m_group;
        group.key = key;
        group.passed = int(m_passedBoards.size());
        group.failed = group.boards - group.passed;
        return group;
    }

private:
    void extendSpan(const BoardRecord& attempt) {
        if (!m_group.firstStart.isValid() || attempt.startedAt < m_group.firstStart)
            m_group.firstStart = attempt.startedAt;
        if (!m_group.lastEnd.isValid() || attempt.endedAt > m_group.lastEnd)
            m_group.lastEnd = attempt.endedAt;
    }

    StatsGroup m_group;
    QSet<QString> m_boards;
    QSet<QString> m_passedBoards;
};

QString groupKey(const BoardRecord& attempt, StatsGrouping by) {
    switch (by) {
    case StatsGrouping::Station:
        return attempt.station;
    case StatsGrouping::Port:
        return attempt.port;
    case StatsGrouping::None:
        break;
    }
    return {};
}
} // namespace

std::optional<double> StatsGroup::firstPassYield() const {
    return boards > 0 ? std::optional<double>(double(firstPassed) / boards) : std::nullopt;
}

// 30 boards over 1,800,000 ms make 60 per hour. A span of zero or less gives nothing, which also
// avoids the division by zero.
std::optional<double> StatsGroup::boardsPerHour() const {
    const qint64 ms = firstStart.isValid() ? firstStart.msecsTo(lastEnd) : 0;
    return ms > 0 ? std::optional<double>(boards * 3600000.0 / double(ms)) : std::nullopt;
}

LedgerStats computeStats(const QList<BoardRecord>& attempts, StatsGrouping by) {
    GroupTally total;
    QMap<QString, GroupTally> groups;
    for (const BoardRecord& attempt : attempts) {
        // A board tried on two ports counts once here but once in each port's group, so the
        // groups' boards can add up to more than the total.
        total.add(attempt);
        if (by != StatsGrouping::None)
            groups[groupKey(attempt, by)].add(attempt);
    }
    LedgerStats stats;
    stats.total = total.result(QString());
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
        stats.groups << it.value().result(it.key());
    return stats;
}
