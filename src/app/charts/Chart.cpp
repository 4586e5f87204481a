/*
 * Gives charts their common frame: title, value axis, margins, slot labels and a notice when there
 * is no data. A subclass supplies its highest value and paints into the plot rectangle handed to
 * it. The margins depend on the font and on the text of the top value, so the plot is worked out
 * afresh at every paint instead of being stored.
 */
#include "charts/Chart.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

QColor ChartColours::bar() {
    return QColor(0x3a, 0x78, 0xc3);
}

QColor ChartColours::line() {
    return QColor(0xd0, 0x6a, 0x1a);
}

// Values are shown as whole numbers in the user's locale until setValueText replaces the
// formatter.
Chart::Chart(QWidget* parent)
    : QWidget(parent)
    , m_valueText([](double value) { return QLocale().toString(value, 'f', 0); }) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Chart::setTitle(const QString& title) {
    m_title = title;
    update();
}

void Chart::setValueText(ValueText text) {
    m_valueText = std::move(text);
    update();
}

// An empty optional returns the axis to following the data.
void Chart::setFixedTop(std::optional<double> top) {
    m_fixedTop = top;
    update();
}

double Chart::valueTop() const {
    if (m_fixedTop)
        return *m_fixedTop;
    // All zero: an axis up to one, with nothing on it.
    const double highest = highestValue();
    return highest > 0 ? highest : 1;
}

// Scales with the font but stays at two pixels or more: a height of 16 gives 4, a height of 7
// gives 2.
int Chart::padding() const {
    return std::max(2, fontMetrics().height() / 4);
}

// The left margin fits the wider of the top and zero labels. With a line height of 16, padding of
// 4 and a label 20 wide, the plot starts 28 from the left and, under a title, 4 + 16 + 8 = 28 from
// the top; 20 remain below it for the slot labels.
QRectF Chart::plotRect() const {
    const QFontMetrics metrics = fontMetrics();
    const int pad = padding();
    const int line = metrics.height();
    const int left = std::max(metrics.horizontalAdvance(valueText(valueTop())),
                              metrics.horizontalAdvance(valueText(0)));
    const QString right = widestRightLabel();
    QRectF plot = QRectF(rect());
    // The top value's label stands half a line above the plot: below the title, not on it.
    plot.adjust(left + 2 * pad, pad + (m_title.isEmpty() ? 0 : line) + line / 2,
                -(right.isEmpty() ? pad : metrics.horizontalAdvance(right) + 2 * pad),
                -(line + pad));
    // A widget squeezed below its minimum still gets a plot, however thin.
    if (plot.width() < 1)
        plot.setWidth(1);
    if (plot.height() < 1)
        plot.setHeight(1);
    return plot;
}

QSize Chart::sizeHint() const {
    const int line = fontMetrics().height();
    return QSize(line * 16, line * 8);
}

QSize Chart::minimumSizeHint() const {
    const int line = fontMetrics().height();
    return QSize(line * 8, line * 4);
}

void Chart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(inkColour());
    if (!m_title.isEmpty()) {
        const QRect titleRect(padding(), padding(), width() - 2 * padding(),
                              fontMetrics().height());
        painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_title, Qt::ElideRight, titleRect.width()));
    }
    const QRectF plot = plotRect();
    if (!hasData())
        return drawNoData(painter, plot);
    drawValueAxis(painter, plot);
    // The subclass may change pen and brush freely, as BarChart does. The base line is drawn after
    // it so that the bars do not cover it.
    painter.save();
    paintPlot(painter, plot);
    painter.restore();
    painter.setPen(inkColour());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
}

// Zero, the middle and the top: enough to read a value off without crowding a small chart.
void Chart::drawValueAxis(QPainter& painter, const QRectF& plot) const {
    const double top = valueTop();
    const QFontMetrics metrics = fontMetrics();
    // The middle line is left out unless the plot is taller than three text lines. With two steps
    // and a top of 10 the labels read 0, 5 and 10; with one step, 0 and 10.
    const int steps = plot.height() > 3 * metrics.height() ? 2 : 1;
    for (int step = 0; step <= steps; ++step) {
        const double value = top * step / steps;
        const double y = plot.bottom() - plot.height() * step / steps;
        painter.setPen(gridColour());
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(inkColour());
        // Centred on its grid line and ending one padding left of the plot, which is why plotRect
        // reserves half a line above the top value.
        const QRectF label(0, y - metrics.height() / 2.0, plot.left() - padding(),
                           metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, valueText(value));
    }
}

void Chart::drawNoData(QPainter& painter, const QRectF& plot) const {
    painter.setPen(gridColour());
    painter.drawRect(plot);
    painter.setPen(inkColour());
    painter.drawText(plot, Qt::AlignCenter, tr("无数据"));
}

// Expects cells of equal width, since the first one decides how many labels are skipped. If the
// lists differ in length, the shorter one ends the loop.
void Chart::drawSlotLabels(QPainter& painter, const QList<QRectF>& cells,
                           const QStringList& labels) const {
    if (cells.isEmpty())
        return;
    const QFontMetrics metrics = fontMetrics();
    // A label cut below six letters says nothing: skip some so the others have room.
    double widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, double(metrics.horizontalAdvance(label)));
    // Short labels need no more than their own width. With the widest at 80, an average letter of
    // 7 and padding of 4, the least is 42 + 4 = 46; slots 20 wide then give every third label, at
    // 0, 3 and 6.
    const double least = std::min(widest, metrics.averageCharWidth() * 6.0) + padding();
    const int every = std::max(1, int(std::ceil(least / cells.first().width())));
    painter.setPen(inkColour());
    for (int index = 0; index < cells.size() && index < labels.size(); index += every) {
        const QRectF slot = cells[index];
        // A drawn label may spread over the slots of its skipped neighbours: every third label in
        // slots 20 wide gets 60, centred on its own slot.
        const double room = slot.width() * every;
        const QRectF box(slot.center().x() - room / 2, slot.bottom() + padding() / 2.0, room,
                         metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop,
                         metrics.elidedText(labels[index], Qt::ElideRight, int(room)));
    }
}

QColor Chart::inkColour() const {
    return palette().color(QPalette::WindowText);
}

QColor Chart::gridColour() const {
    // Derived from the text colour, so the grid follows the palette, light or dark, and stays
    // fainter than the text.
    QColor grid = inkColour();
    grid.setAlpha(50);
    return grid;
}
