/*
 * Keeps a series of points and draws it as one polyline scaled to the plot. Every change to the
 * points or the time text ends in update(), and positions are worked out afresh from m_points at
 * each paint. Painting and pointAt both go through place, so a queried position matches the drawn
 * one for the same plot rectangle.
 */
#include "charts/LineChart.h"

#include "charts/BarGeometry.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>

LineChart::LineChart(QWidget* parent)
    : Chart(parent)
    , m_timeText([](double time) { return QLocale().toString(time, 'f', 0); }) {}

void LineChart::setPoints(QList<ChartPoint> points) {
    m_points = std::move(points);
    update();
}

void LineChart::append(ChartPoint point) {
    m_points.append(point);
    update();
}

void LineChart::setTimeText(TimeText text) {
    m_timeText = std::move(text);
    update();
}

double LineChart::highestValue() const {
    // Starting from zero means an empty or all-negative series gives 0, never a negative top.
    double top = 0;
    for (const ChartPoint& point : m_points)
        top = std::max(top, point.value);
    return top;
}

QPointF LineChart::pointAt(int index) const {
    return place(m_points[index], plotRect());
}

// One point alone stands in the middle: it has no span to spread over.
QPointF LineChart::place(const ChartPoint& point, const QRectF& plot) const {
    // Needs at least one point. With times 10, 20 and 30 the span is 20, so the point at 20 lands
    // halfway across the plot. A zero span would divide by zero, hence the centre.
    const double first = m_points.first().time;
    const double span = m_points.last().time - first;
    const double x =
        span > 0 ? plot.left() + (point.time - first) / span * plot.width() : plot.center().x();
    return QPointF(x, BarGeometry(plot, 1, valueTop()).y(point.value));
}

void LineChart::paintPlot(QPainter& painter, const QRectF& plot) const {
    QList<QPointF> placed;
    for (const ChartPoint& point : m_points)
        placed.append(place(point, plot));
    const double width = fontMetrics().height() / 8.0 + 1;
    painter.setPen(QPen(ChartColours::line(), width));
    painter.drawPolyline(placed.data(), int(placed.size()));
    painter.setBrush(ChartColours::line());
    // Marks the latest point; last() needs a non-empty list.
    painter.drawEllipse(placed.last(), width * 1.5, width * 1.5);
    drawTimeLabels(painter, plot);
}

void LineChart::drawTimeLabels(QPainter& painter, const QRectF& plot) const {
    const QFontMetrics metrics = fontMetrics();
    const QRectF row(plot.left(), plot.bottom() + metrics.height() / 8.0, plot.width(),
                     metrics.height());
    painter.setPen(inkColour());
    painter.drawText(row, Qt::AlignLeft | Qt::AlignTop, m_timeText(m_points.first().time));
    // A single point would otherwise have its time written at both ends.
    if (m_points.size() > 1)
        painter.drawText(row, Qt::AlignRight | Qt::AlignTop, m_timeText(m_points.last().time));
}
