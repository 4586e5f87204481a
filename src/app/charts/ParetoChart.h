#pragma once

#include "charts/BarChart.h"

// Counts by cause, the largest first, with the running share of the whole as a line against a
// 0-100 % axis on the right: the few causes that make most failures stand out.
class ParetoChart : public BarChart {
    Q_OBJECT
public:
    explicit ParetoChart(QWidget* parent = nullptr);

    // Sorted largest first; equal counts keep their order.
    void setCounts(QList<ChartBar> counts);
    // The running share up to and including `index`, at the top of its slot's centre line.
    QPointF cumulativePoint(int index) const;

protected:
    void paintPlot(QPainter& painter, const QRectF& plot) const override;
    QString widestRightLabel() const override;

private:
    QList<QPointF> cumulativePoints(const QRectF& plot) const;
    void drawShareAxis(QPainter& painter, const QRectF& plot) const;
};
