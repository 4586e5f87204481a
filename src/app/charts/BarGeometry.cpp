/*
 * Turns values into rectangles by dividing the plot into equal slots and scaling heights against a
 * top value.
 */
#include "charts/BarGeometry.h"

#include <algorithm>

namespace {
// The gap between bars, as a share of a slot: enough to tell neighbours apart.
constexpr double kGap = 0.25;
} // namespace

// At least one slot and a positive top, so the divisions below never divide by zero.
BarGeometry::BarGeometry(const QRectF& plot, int count, double top)
    : m_plot(plot)
    , m_count(std::max(count, 1))
    , m_top(top > 0 ? top : 1) {}

QRectF BarGeometry::slot(int index) const {
    const double width = m_plot.width() / m_count;
    return QRectF(m_plot.left() + index * width, m_plot.top(), width, m_plot.height());
}

QRectF BarGeometry::bar(int index, double value) const {
    if (value <= 0)
        return {};
    const QRectF room = slot(index);
    // Half the gap on either side: a slot 40 wide leaves 5 at each edge and a bar 30 wide.
    const double gap = room.width() * kGap / 2;
    const double top = y(value);
    return QRectF(QPointF(room.left() + gap, top), QPointF(room.right() - gap, m_plot.bottom()));
}

double BarGeometry::y(double value) const {
    const double share = std::clamp(value / m_top, 0.0, 1.0);
    return m_plot.bottom() - share * m_plot.height();
}
