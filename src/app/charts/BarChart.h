#pragma once

#include "charts/Chart.h"

#include <QList>

struct ChartBar {
    QString label;
    double value = 0;
};

// Bars with a label under each: counts by hour, a yield by group. The tallest bar reaches the
// top unless a fixed top is set (1 for shares, so that 100 % is the plot's full height).
class BarChart : public Chart {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);

    void setBars(QList<ChartBar> bars);
    const QList<ChartBar>& bars() const { return m_bars; }
    // The bar of `index` at the present size; empty for a value of zero.
    QRectF barRect(int index) const;
    bool hasData() const override { return !m_bars.isEmpty(); }

protected:
    void paintPlot(QPainter& painter, const QRectF& plot) const override;
    double highestValue() const override;

private:
    QList<ChartBar> m_bars;
};
