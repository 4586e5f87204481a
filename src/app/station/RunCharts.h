#pragma once

#include <QWidget>

class LineChart;
struct Figures;

// Boards per hour and the first-pass yield over the run, side by side and small enough to leave
// the room to the tiles; a point for each board that finishes.
class RunCharts : public QWidget {
    Q_OBJECT
public:
    explicit RunCharts(QWidget* parent = nullptr);

    // A new run: the charts start empty.
    void clear();
    // The figures after a board finished, over the run's time so far.
    void add(const Figures& figures);

    const LineChart& perHour() const { return *m_perHour; }
    const LineChart& yield() const { return *m_yield; }

private:
    LineChart* m_perHour;
    LineChart* m_yield;
};
