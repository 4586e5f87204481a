/*
 * Sorts the counts, hands them to the bar chart as its bars, and draws the running share over
 * them. The share points are not stored: cumulativePoints derives them from bars() for both
 * painting and cumulativePoint, so they follow the current bars and plot size. The line uses a 0
 * to 1 scale of its own, apart from the scale of the bars.
 */
#include "charts/ParetoChart.h"

#include "charts/BarGeometry.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>

namespace {
QString percentText(double share) {
    return QLocale().toString(share * 100, 'f', 0) + QStringLiteral(" %");
}
} // namespace

ParetoChart::ParetoChart(QWidget* parent)
    : BarChart(parent) {}

void ParetoChart::setCounts(QList<ChartBar> counts) {
    std::stable_sort(counts.begin(), counts.end(),
                     [](const ChartBar& a, const ChartBar& b) { return a.value > b.value; });
    setBars(std::move(counts));
}

QPointF ParetoChart::cumulativePoint(int index) const {
    // An index out of range gives a default point, (0, 0), rather than failing.
    return cumulativePoints(plotRect()).value(index);
}

QList<QPointF> ParetoChart::cumulativePoints(const QRectF& plot) const {
    double total = 0;
    // Negative values count as zero here and in the sum below, so the line never falls and ends at
    // the full share.
    for (const ChartBar& bar : bars())
        total += std::max(0.0, bar.value);
    const BarGeometry counts(plot, int(bars().size()), valueTop());
    const BarGeometry shares(plot, int(bars().size()), 1);
    QList<QPointF> points;
    double sum = 0;
    for (int index = 0; index < bars().size(); ++index) {
        sum += std::max(0.0, bars()[index].value);
        // Counts of 6, 3 and 1 total 10 and give shares of 0.6, 0.9 and 1. With a zero total every
        // share is 0, which avoids dividing by zero.
        const double share = total > 0 ? sum / total : 0;
        points.append(QPointF(counts.slot(index).center().x(), shares.y(share)));
    }
    return points;
}

QString ParetoChart::widestRightLabel() const {
    return percentText(1);
}

void ParetoChart::paintPlot(QPainter& painter, const QRectF& plot) const {
    // The bars go first so that the line and its dots lie on top of them.
    BarChart::paintPlot(painter, plot);
    drawShareAxis(painter, plot);
    const QList<QPointF> points = cumulativePoints(plot);
    const double dot = fontMetrics().height() / 6.0;
    painter.setPen(QPen(ChartColours::line(), dot));
    painter.setBrush(ChartColours::line());
    painter.drawPolyline(points.data(), int(points.size()));
    for (const QPointF& point : points)
        painter.drawEllipse(point, dot, dot);
}

void ParetoChart::drawShareAxis(QPainter& painter, const QRectF& plot) const {
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(ChartColours::line());
    // A plot taller than three text lines gets labels at 0, 50 and 100 %; a lower one only at 0
    // and 100 %.
    const int steps = plot.height() > 3 * metrics.height() ? 2 : 1;
    for (int step = 0; step <= steps; ++step) {
        const double share = double(step) / steps;
        const double y = plot.bottom() - share * plot.height();
        const QRectF label(plot.right() + metrics.height() / 4.0, y - metrics.height() / 2.0,
                           metrics.horizontalAdvance(percentText(1)), metrics.height());
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, percentText(share));
    }
}
