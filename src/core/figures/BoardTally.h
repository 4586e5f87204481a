#pragma once

#include "figures/Figures.h"

#include <QHash>
#include <QList>
#include <QString>
#include <map>

struct BoardReport;

// The attempts of a running station gathered board by board, as they finish, and counted by
// the one definition of the figures (Figures). An attempt that never learned its board waits at
// its place (station and port) for the next board that answers there: that board's, re-seated.
class BoardTally {
public:
    void count(const BoardReport& report);

    // The figures so far, over `runningSeconds` of the station.
    Figures figures(double runningSeconds) const;
    // Attempts the station's stop interrupted.
    int interrupted() const { return m_interrupted; }

private:
    void countAttempt(const QString& key, const QString& place, bool passed);
    void countUnanswered(const QString& place, bool passed);

    std::map<int, BoardStanding> m_boards; // by the number each was given
    QHash<QString, int> m_byKey;
    QHash<QString, QList<int>> m_waiting; // by place: boards that never answered there
    int m_nextBoard = 0;
    int m_attempts = 0;
    int m_skipped = 0;
    int m_interrupted = 0;
};
