#pragma once

#include <QRectF>

// Where bars stand in a plot: one slot of equal width per value, the value axis running from
// zero at the bottom to `top` at the top, so a value of `top` fills the plot's height and zero
// draws no bar.
class BarGeometry {
public:
    BarGeometry(const QRectF& plot, int count, double top);

    // The slot of one value, the plot's full height.
    QRectF slot(int index) const;
    // The bar of `value` in its slot; empty for zero or less.
    QRectF bar(int index, double value) const;
    // The height in the plot of `value`, clamped to the plot.
    double y(double value) const;

private:
    QRectF m_plot;
    int m_count;
    double m_top;
};
