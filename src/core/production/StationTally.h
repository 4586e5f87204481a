#pragma once

#include "board/BoardReport.h"

#include <QSet>
#include <optional>

// What a station has done since its start: outcomes, and the boards whose first attempt passed.
// A board is known by its MAC; an attempt without one counts as a board of its own.
class StationTally {
public:
    void count(const BoardReport& report);

    int flashed() const { return m_flashed; }
    int failed() const { return m_failed; }
    int skipped() const { return m_skipped; }
    int interrupted() const { return m_interrupted; }
    // Boards that were flashed or failed, each once.
    int boards() const { return m_boards; }
    // Boards whose first attempt passed, as a share of the boards; nothing without boards.
    std::optional<double> firstPassYield() const;
    // Boards flashed per hour over `seconds`; nothing under a minute, which says nothing a line
    // can plan with.
    std::optional<double> boardsPerHour(double seconds) const;

private:
    int m_flashed = 0;
    int m_failed = 0;
    int m_skipped = 0;
    int m_interrupted = 0;
    int m_boards = 0;
    int m_firstPassed = 0;
    QSet<QString> m_macs;
};
