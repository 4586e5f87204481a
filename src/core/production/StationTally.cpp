/*
 * Counts attempts by outcome and, separately, boards by MAC. Skipped and interrupted attempts
 * return before the MAC is remembered, so the next attempt still counts as the board's first.
 */
#include "production/StationTally.h"

void StationTally::count(const BoardReport& report) {
    using Outcome = BoardReport::Outcome;
    switch (report.outcome) {
    case Outcome::Skipped:
        ++m_skipped;
        return;
    case Outcome::Interrupted:
        ++m_interrupted;
        return;
    case Outcome::Success:
        ++m_flashed;
        break;
    case Outcome::Failed:
    case Outcome::NotBooted:
        ++m_failed;
        break;
    }
    const QString mac = report.mac();
    // A board that fails and then passes gives one failed, one flashed and one board, with a yield
    // of 0.
    if (!mac.isEmpty() && m_macs.contains(mac))
        return;
    if (!mac.isEmpty())
        m_macs.insert(mac);
    ++m_boards;
    m_firstPassed += report.outcome == Outcome::Success ? 1 : 0;
}

std::optional<double> StationTally::firstPassYield() const {
    if (m_boards == 0)
        return std::nullopt;
    return double(m_firstPassed) / m_boards;
}

std::optional<double> StationTally::boardsPerHour(double seconds) const {
    if (seconds < 60)
        return std::nullopt;
    // 30 boards flashed in 900 seconds give 120 an hour.
    return m_flashed * 3600.0 / seconds;
}
