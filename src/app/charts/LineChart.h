#pragma once

#include "charts/Chart.h"

#include <QList>

struct ChartPoint {
    double time = 0; // in whatever unit the time text reads
    double value = 0;
};

// A value over time as a line, the first point at the left edge and the last at the right; the
// times of both ends written under the plot.
class LineChart : public Chart {
    Q_OBJECT
public:
    using TimeText = std::function<QString(double)>;

    explicit LineChart(QWidget* parent = nullptr);

    // In the order of their times.
    void setPoints(QList<ChartPoint> points);
    void append(ChartPoint point);
    const QList<ChartPoint>& points() const { return m_points; }
    void setTimeText(TimeText text);
    // Where the point of `index` is drawn at the present size.
    QPointF pointAt(int index) const;
    bool hasData() const override { return !m_points.isEmpty(); }

protected:
    void paintPlot(QPainter& painter, const QRectF& plot) const override;
    double highestValue() const override;

private:
    QPointF place(const ChartPoint& point, const QRectF& plot) const;
    void drawTimeLabels(QPainter& painter, const QRectF& plot) const;

    QList<ChartPoint> m_points;
    TimeText m_timeText;
};
