/*
 * Draws three kinds of chart as SVG text, each call building its own SvgWriter and returning the
 * finished picture. columns and pareto share a fixed plot area: the largest bar sets a round axis
 * top, and the same top scales both the grid and the bars, so it has to be passed to both. pareto
 * also reuses the bar centres to lay its line over them. shares needs no axis and grows in height
 * with its rows.
 */
#include "report/Charts.h"

#include "report/SvgWriter.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kWidth = 560;
constexpr int kHeight = 240;
// The left margin holds the value axis's numbers, the right one the percentages of pareto, and the
// bottom one the bar labels. They leave a plot of 472 by 188.
constexpr double kLeft = 44;
constexpr double kRight = 44;
constexpr double kTop = 12;
constexpr double kBottom = 40;
const QString kGrid = QStringLiteral("#ddd");
const QString kAxis = QStringLiteral("#888");

// The axis's top: 1, 2 or 5 times a power of ten, at least the largest value.
double niceTop(double largest) {
    if (largest <= 0)
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= largest)
            return step * power;
    }
    return 10 * power;
}

// Whole values are written without decimals; a top of 1 gives fifths such as 0.2, kept to three
// significant digits.
QString axisNumber(double value) {
    return value == std::floor(value) ? QString::number(qint64(value))
                                      : QString::number(value, 'g', 3);
}

double largestOf(const QList<ChartBar>& bars) {
    double largest = 0;
    for (const ChartBar& bar : bars)
        largest = std::max(largest, bar.value);
    return largest;
}

// Grid lines at fifths of the top, numbered on the left.
void valueAxis(SvgWriter& svg, double top) {
    const double plotHeight = kHeight - kTop - kBottom;
    for (int i = 0; i <= 5; ++i) {
        // SVG's y grows downwards, so the zero line, i = 0, lies at the bottom of the plot and is
        // the one drawn in the axis colour.
        const double y = kTop + plotHeight * (1 - i / 5.0);
        svg.line({kLeft, y}, {kWidth - kRight, y}, i == 0 ? kAxis : kGrid);
        svg.text({kLeft - 6, y + 4}, axisNumber(top * i / 5.0), SvgWriter::Anchor::End, 11);
    }
}

// The bars side by side; returns the centre of each.
QList<double> drawBars(SvgWriter& svg, const QList<ChartBar>& bars, double top,
                       const QString& colour) {
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    // Counting at least one bar avoids a division by zero when the list is empty.
    const double slot = plotWidth / std::max<qsizetype>(bars.size(), 1);
    // Slots of 6 or less get no gap, so that many narrow bars keep their full width.
    const double gap = slot > 6 ? slot * 0.15 : 0;
    // Labels far enough apart to be read.
    const int every = std::max(1, int(std::ceil(64.0 / slot)));
    QList<double> centres;
    for (int i = 0; i < bars.size(); ++i) {
        const ChartBar& bar = bars.at(i);
        const double height = plotHeight * bar.value / top;
        const double x = kLeft + i * slot;
        svg.rect({x + gap / 2, kTop + plotHeight - height, slot - gap, height}, colour,
                 bar.tip.isEmpty() ? bar.label + QStringLiteral(": ") + axisNumber(bar.value)
                                   : bar.tip);
        // The centres are collected for all bars, labelled or not, because pareto puts one point
        // on each.
        centres << x + slot / 2;
        if (i % every == 0)
            svg.text({x + slot / 2, kHeight - kBottom + 16}, bar.label, SvgWriter::Anchor::Middle,
                     10);
    }
    return centres;
}
} // namespace

QString Charts::columns(const QString& label, const QList<ChartBar>& bars, const QString& colour) {
    SvgWriter svg(kWidth, kHeight, label);
    const double top = niceTop(largestOf(bars));
    valueAxis(svg, top);
    drawBars(svg, bars, top, colour);
    return svg.svg();
}

QString Charts::shares(const QString& label, const QList<ChartBar>& bars) {
    constexpr double kRow = 22;
    constexpr double kNames = 150;
    const int height = int(kTop + kRow * std::max<qsizetype>(bars.size(), 1) + 8);
    SvgWriter svg(kWidth, height, label);
    const double plotWidth = kWidth - kNames - 60;
    for (int i = 0; i < bars.size(); ++i) {
        const ChartBar& bar = bars.at(i);
        const double y = kTop + i * kRow;
        // Keeps the coloured bar within its grey track, and the percentage written beside it
        // agrees with what is drawn.
        const double share = std::clamp(bar.value, 0.0, 1.0);
        const QString percent = QString::number(share * 100, 'f', 1) + QLatin1Char('%');
        svg.text({kNames - 8, y + 14}, bar.label, SvgWriter::Anchor::End, 11);
        // The grey track comes first, because SVG paints later shapes over earlier ones.
        svg.rect({kNames, y + 3, plotWidth, kRow - 6}, QStringLiteral("#eee"));
        svg.rect({kNames, y + 3, plotWidth * share, kRow - 6}, QStringLiteral("#3a7d44"),
                 bar.tip.isEmpty() ? bar.label + QStringLiteral(": ") + percent : bar.tip);
        svg.text({kNames + plotWidth + 6, y + 14}, percent, SvgWriter::Anchor::Start, 11);
    }
    return svg.svg();
}

QString Charts::pareto(const QString& label, const QList<ChartBar>& bars) {
    SvgWriter svg(kWidth, kHeight, label);
    const double top = niceTop(largestOf(bars));
    valueAxis(svg, top);
    const QList<double> centres = drawBars(svg, bars, top, QStringLiteral("#c0392b"));
    double whole = 0;
    for (const ChartBar& bar : bars)
        whole += bar.value;
    const double plotHeight = kHeight - kTop - kBottom;
    QList<QPointF> running;
    double sum = 0;
    // Bars of 6, 3 and 1 give points at 60%, 90% and 100%. The line runs on its own scale from 0
    // to 100%, apart from the bars' counts, and is left out when the whole is zero.
    for (int i = 0; i < bars.size() && whole > 0; ++i) {
        sum += bars.at(i).value;
        running << QPointF(centres.at(i), kTop + plotHeight * (1 - sum / whole));
    }
    svg.polyline(running, QStringLiteral("#2c3e50"), 2);
    for (const QPointF& point : running)
        svg.circle(point, 3, QStringLiteral("#2c3e50"));
    // The running share's own axis on the right.
    for (int percent = 0; percent <= 100; percent += 20)
        svg.text({kWidth - kRight + 6, kTop + plotHeight * (1 - percent / 100.0) + 4},
                 QString::number(percent) + QLatin1Char('%'), SvgWriter::Anchor::Start, 11);
    return svg.svg();
}
