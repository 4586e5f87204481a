#include "station/RunCharts.h"

#include "charts/LineChart.h"
#include "production/StationTally.h"

#include <QHBoxLayout>
#include <QLocale>

namespace {
QString runClock(double seconds) {
    const int minutes = int(seconds) / 60;
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

LineChart* runChart(const QString& title, QWidget* parent) {
    auto* chart = new LineChart(parent);
    chart->setTitle(title);
    chart->setTimeText(runClock);
    return chart;
}
} // namespace

RunCharts::RunCharts(QWidget* parent)
    : QWidget(parent)
    , m_perHour(runChart(tr("每小时块数"), this))
    , m_yield(runChart(tr("一次通过率"), this)) {
    m_yield->setFixedTop(1);
    m_yield->setValueText(
        [](double share) { return QLocale().toString(share * 100, 'f', 0) + QStringLiteral("%"); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_perHour);
    row->addWidget(m_yield);
    // Four lines of text tall: a trend at a glance, the rest of the height for the tiles.
    setFixedHeight(fontMetrics().height() * 4);
}

void RunCharts::clear() {
    m_perHour->setPoints({});
    m_yield->setPoints({});
}

void RunCharts::add(double seconds, const StationTally& tally) {
    // Under a minute the rate says nothing yet; the yield counts from the first board.
    if (const auto perHour = tally.boardsPerHour(seconds))
        m_perHour->append({seconds, *perHour});
    if (const auto yield = tally.firstPassYield())
        m_yield->append({seconds, *yield});
}
