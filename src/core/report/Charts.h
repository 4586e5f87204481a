#pragma once

#include <QList>
#include <QString>

// One bar of a chart: what it stands for, its height, and the text shown when pointed at.
struct ChartBar {
    QString label;
    double value = 0;
    QString tip;
};

// The report's charts as inline SVG, drawn with SvgWriter. `label` names the chart for readers
// that do not see it.
namespace Charts {
// Upright bars from zero over their labels (every so many labels when there are many), with a
// value axis; for counts over time and for a histogram.
QString columns(const QString& label, const QList<ChartBar>& bars, const QString& colour);
// One lying bar per row for a share from 0 to 1, its percentage at its end.
QString shares(const QString& label, const QList<ChartBar>& bars);
// Bars in the order given (most first), and the running share of the whole as a line.
QString pareto(const QString& label, const QList<ChartBar>& bars);
} // namespace Charts
