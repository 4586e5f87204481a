/*
 * Draws one labelled bar per value, leaving the axis and frame to Chart and the positions to
 * BarGeometry. Painting and barRect use the same plot and top value, so a queried rectangle
 * matches the drawn bar.
 */
#include "charts/BarChart.h"

#include "charts/BarGeometry.h"

#include <QPainter>
#include <algorithm>

BarChart::BarChart(QWidget* parent)
    : Chart(parent) {}

void BarChart::setBars(QList<ChartBar> bars) {
    m_bars = std::move(bars);
    updateGeometry();
    update();
}

double BarChart::highestValue() const {
    // Starting at zero means negative values never lower the top.
    double top = 0;
    for (const ChartBar& bar : m_bars)
        top = std::max(top, bar.value);
    return top;
}

// The index must be within the list; it is not checked here.
QRectF BarChart::barRect(int index) const {
    return BarGeometry(plotRect(), int(m_bars.size()), valueTop()).bar(index, m_bars[index].value);
}

void BarChart::paintPlot(QPainter& painter, const QRectF& plot) const {
    const BarGeometry geometry(plot, int(m_bars.size()), valueTop());
    QList<QRectF> cells;
    QStringList labels;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChartColours::bar());
    for (int index = 0; index < m_bars.size(); ++index) {
        painter.drawRect(geometry.bar(index, m_bars[index].value));
        cells.append(geometry.slot(index));
        labels.append(m_bars[index].label);
    }
    drawSlotLabels(painter, cells, labels);
}
