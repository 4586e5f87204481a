// The window's charts: where values land in the plot, what an empty chart says, and that any
// size or scale paints.
#include "board/BoardReport.h"
#include "charts/BarChart.h"
#include "charts/BarGeometry.h"
#include "charts/LineChart.h"
#include "charts/ParetoChart.h"
#include "production/StationTally.h"
#include "station/RunCharts.h"

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <memory>

namespace {
// Renders the widget off screen, without showing it. The image has size times scale pixels, so
// 90x48 at scale 2 gives 180x96, while the device pixel ratio lets the chart go on drawing in
// widget coordinates.
QImage paint(QWidget& chart, const QSize& size, qreal scale) {
    chart.resize(size);
    QImage image(size * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, so it needs a fill before anything is counted in it.
    image.fill(Qt::white);
    chart.render(&image);
    return image;
}

// Pixels inside `area` (in the widget's coordinates) that differ from the white background.
int inkIn(const QImage& image, const QRectF& area) {
    const qreal scale = image.devicePixelRatio();
    // The area goes from widget coordinates to image pixels. QRect's bottom() and right() are the
    // last row and column inside it, hence the <= in the loops.
    const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toRect();
    int ink = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ink += image.pixelColor(x, y) != Qt::white ? 1 : 0;
    return ink;
}

// Labels are g0, g1 and so on by position in the input, so a test can tell where a bar came from
// after the chart has sorted it.
QList<ChartBar> barsOf(const QList<double>& values) {
    QList<ChartBar> bars;
    for (const double value : values)
        bars.append({QStringLiteral("g%1").arg(bars.size()), value});
    return bars;
}

// Fills in just the outcome and the MAC reply. The MAC is what lets a test count the same board
// twice.
BoardReport finished(BoardReport::Outcome outcome, const QString& mac) {
    BoardReport report;
    report.outcome = outcome;
    report.facts.macReply = MacReply::parse(QStringLiteral("MAC:") + mac);
    return report;
}

using ChartMaker = std::function<std::unique_ptr<Chart>(bool withData)>;
} // namespace

// Lets a chart factory travel through a test data column. The macro specialises a Qt template and
// so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ChartMaker)

class TestCharts : public QObject {
    Q_OBJECT
private slots:
    void barGeometry_data();
    void barGeometry();
    void barsFillThePlotToTheirValue_data();
    void barsFillThePlotToTheirValue();
    void paretoSortsAndAccumulates_data();
    void paretoSortsAndAccumulates();
    void lineSpansThePlot_data();
    void lineSpansThePlot();
    void paintsAtAnySize_data();
    void paintsAtAnySize();
    void labelsGetRoomAtALargerFont();
    void runChartsFollowTheTally();
};

// A plot 200 wide and 100 tall at (10, 20), four slots of 50, bars three quarters of a slot.
void TestCharts::barGeometry_data() {
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("value");
    QTest::addColumn<QRectF>("bar");
    // A slot is 200 / 4 = 50 wide and a bar 37.5, which leaves 6.25 on either side: the first bar
    // starts at 10 + 6.25 = 16.25.
    QTest::newRow("the top fills the height") << 50.0 << 0 << 50.0 << QRectF(16.25, 20, 37.5, 100);
    // The left edge is 10 + 50 + 6.25 = 66.25. The height is 25 / 50 * 100 = 50, and as y grows
    // downwards the bar starts at 120 - 50 = 70.
    QTest::newRow("half the top, half the height")
        << 50.0 << 1 << 25.0 << QRectF(66.25, 70, 37.5, 50);
    QTest::newRow("last slot") << 50.0 << 3 << 10.0 << QRectF(166.25, 100, 37.5, 20);
    // 80 of 50 would be 160 high; the height is held at the plot's 100.
    QTest::newRow("over the top stays in the plot")
        << 50.0 << 2 << 80.0 << QRectF(116.25, 20, 37.5, 100);
    QTest::newRow("zero draws nothing") << 50.0 << 0 << 0.0 << QRectF();
    QTest::newRow("below zero draws nothing") << 50.0 << 0 << -3.0 << QRectF();
    // A top of zero cannot be divided by, so 1 takes its place: 0.5 gives half the height.
    QTest::newRow("no top behaves as one") << 0.0 << 0 << 0.5 << QRectF(16.25, 70, 37.5, 50);
}

void TestCharts::barGeometry() {
    QFETCH(double, top);
    QFETCH(int, index);
    QFETCH(double, value);
    QFETCH(QRectF, bar);
    const BarGeometry geometry(QRectF(10, 20, 200, 100), 4, top);
    QCOMPARE(geometry.bar(index, value), bar);
    // The slot depends on the index alone and spans the full height, whatever the value.
    QCOMPARE(geometry.slot(index), QRectF(10 + 50 * index, 20, 50, 100));
}

void TestCharts::barsFillThePlotToTheirValue_data() {
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("fixedTop"); // none when zero
    QTest::newRow("counts") << QList<double>{3, 12, 0, 7} << 0.0;
    QTest::newRow("one bar") << QList<double>{5} << 0.0;
    // The largest value is zero here, so the test must leave the loop body before it divides by
    // it.
    QTest::newRow("all zero") << QList<double>{0, 0} << 0.0;
    // With a fixed top of 1 the 0.98 bar stops just short of the plot's top; scaled to the largest
    // value it would touch it.
    QTest::newRow("shares against 100 %") << QList<double>{0.5, 0.98, 0} << 1.0;
}

void TestCharts::barsFillThePlotToTheirValue() {
    QFETCH(QList<double>, values);
    QFETCH(double, fixedTop);
    BarChart chart;
    chart.setBars(barsOf(values));
    if (fixedTop > 0)
        chart.setFixedTop(fixedTop);
    // On a widget that is not shown, resize() changes the size at once but holds back the resize
    // event, so the plot has to follow from the current size.
    chart.resize(400, 240);
    const QRectF plot = chart.plotRect();
    // Without a fixed top the chart is expected to scale to its largest value.
    const double top = fixedTop > 0 ? fixedTop : *std::max_element(values.begin(), values.end());
    for (int index = 0; index < values.size(); ++index) {
        const QRectF bar = chart.barRect(index);
        if (values[index] <= 0) {
            QVERIFY2(bar.isEmpty(), qPrintable(QString::number(index)));
            continue;
        }
        QVERIFY(plot.contains(bar));
        QCOMPARE(bar.bottom(), plot.bottom());
        QCOMPARE(bar.height(), plot.height() * values[index] / top);
        // An exact comparison works because top is copied from this same list or is the fixed top
        // itself.
        if (values[index] == top)
            QCOMPARE(bar.top(), plot.top());
    }
}

void TestCharts::paretoSortsAndAccumulates_data() {
    QTest::addColumn<QList<double>>("counts");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<double>("firstShare");
    // Sorted, the counts are 6, 2, 2 of 10, so the cumulative shares run 0.6, 0.8, 1. The two
    // equal counts stay in input order, g0 before g2.
    QTest::newRow("unsorted") << QList<double>{2, 6, 2} << QStringList{"g1", "g0", "g2"} << 0.6;
    QTest::newRow("one cause") << QList<double>{4} << QStringList{"g0"} << 1.0;
    QTest::newRow("equal keep their order")
        << QList<double>{1, 1, 1, 1} << QStringList{"g0", "g1", "g2", "g3"} << 0.25;
}

void TestCharts::paretoSortsAndAccumulates() {
    QFETCH(QList<double>, counts);
    QFETCH(QStringList, order);
    QFETCH(double, firstShare);
    ParetoChart chart;
    chart.setCounts(barsOf(counts));
    chart.resize(480, 300);
    QStringList shown;
    for (const ChartBar& bar : chart.bars())
        shown.append(bar.label);
    QCOMPARE(shown, order);
    const QRectF plot = chart.plotRect();
    // Bars and line have different scales: the largest count fills the height, while the line's
    // first point lies at that count's share of the total, such as 0.6.
    QCOMPARE(chart.barRect(0).top(), plot.top());
    QCOMPARE(chart.cumulativePoint(0).y(), plot.bottom() - firstShare * plot.height());
    // The last point takes in all counts, so it lies at 100 %, the plot's top.
    QCOMPARE(chart.cumulativePoint(int(counts.size()) - 1).y(), plot.top());
    for (int index = 0; index < counts.size(); ++index) {
        // Points sit above the middle of their bars, and the line may not fall: a later point has
        // a y no greater than the one before.
        QCOMPARE(chart.cumulativePoint(index).x(), chart.barRect(index).center().x());
        if (index > 0)
            QVERIFY(chart.cumulativePoint(index).y() <= chart.cumulativePoint(index - 1).y());
    }
}

void TestCharts::lineSpansThePlot_data() {
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QList<double>>("shareAcross"); // of the plot's width, per point
    QTest::newRow("even") << QList<double>{0, 60, 120} << QList<double>{0, 0.5, 1}
                          << QList<double>{0, 0.5, 1};
    // Points are placed by time, not by index: 125 lies (125 - 100) / (200 - 100) = 0.25 of the
    // way across.
    QTest::newRow("uneven") << QList<double>{100, 125, 200} << QList<double>{1, 0.25, 0.75}
                            << QList<double>{0, 0.25, 1};
    // A single point has no time span to divide by, so it goes to the middle.
    QTest::newRow("one point in the middle")
        << QList<double>{30} << QList<double>{0.9} << QList<double>{0.5};
}

void TestCharts::lineSpansThePlot() {
    QFETCH(QList<double>, times);
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, shareAcross);
    LineChart chart;
    // With a top of 1 the values are themselves shares of the plot's height.
    chart.setFixedTop(1);
    QList<ChartPoint> points;
    for (int index = 0; index < times.size(); ++index)
        points.append({times[index], values[index]});
    chart.setPoints(points);
    chart.resize(300, 160);
    const QRectF plot = chart.plotRect();
    for (int index = 0; index < times.size(); ++index) {
        const QPointF point = chart.pointAt(index);
        QCOMPARE(point.x(), plot.left() + shareAcross[index] * plot.width());
        QCOMPARE(point.y(), plot.bottom() - values[index] * plot.height());
    }
}

// Each chart, from a thumbnail to a wall screen, at scale 1 and 2; without data it says so in
// the middle of its plot rather than leave it blank.
void TestCharts::paintsAtAnySize_data() {
    QTest::addColumn<ChartMaker>("make");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qreal>("scale");
    const ChartMaker bars = [](bool withData) {
        auto chart = std::make_unique<BarChart>();
        chart->setTitle(QStringLiteral("yield"));
        if (withData)
            chart->setBars(barsOf({0.9, 0.4, 1}));
        return chart;
    };
    // The long tail of ones makes many narrow bars, the hard case for the thumbnail.
    const ChartMaker pareto = [](bool withData) {
        auto chart = std::make_unique<ParetoChart>();
        if (withData)
            chart->setCounts(barsOf({4, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        return chart;
    };
    const ChartMaker line = [](bool withData) {
        auto chart = std::make_unique<LineChart>();
        if (withData)
            chart->setPoints({{0, 3}, {60, 8}, {3600, 5}});
        return chart;
    };
    const QList<std::pair<const char*, ChartMaker>> makers{
        {"bars", bars}, {"pareto", pareto}, {"line", line}};
    // Three charts, two sizes and two scales make twelve rows. The row carries the factory, not a
    // chart, as widgets cannot be copied.
    for (const auto& [name, make] : makers) {
        for (const QSize& size : {QSize(90, 48), QSize(1600, 900)}) {
            for (const qreal scale : {1.0, 2.0}) {
                QTest::addRow("%s %dx%d at %g", name, size.width(), size.height(), scale)
                    << make << size << scale;
            }
        }
    }
}

void TestCharts::paintsAtAnySize() {
    QFETCH(ChartMaker, make);
    QFETCH(QSize, size);
    QFETCH(qreal, scale);
    const std::unique_ptr<Chart> empty = make(false);
    QVERIFY(!empty->hasData());
    const QImage blank = paint(*empty, size, scale);
    // Asked for after paint(), which is what gives the chart its size.
    const QRectF plot = empty->plotRect();
    // The frame aside, ink in the middle of the plot is the "no data" text.
    const QRectF middle = plot.adjusted(2, 2, -2, -2);
    QVERIFY2(inkIn(blank, middle) > 0, "an empty chart says nothing");
    const std::unique_ptr<Chart> full = make(true);
    QVERIFY(full->hasData());
    const QImage drawn = paint(*full, size, scale);
    QVERIFY(inkIn(drawn, full->plotRect()) > 0);
    // Even at 90x48 the room taken by labels must not push the plot out of the widget.
    QVERIFY(QRectF(full->rect()).contains(full->plotRect()));
}

// At scale 2 or a larger font, the value labels and the title keep their room beside the plot.
void TestCharts::labelsGetRoomAtALargerFont() {
    BarChart chart;
    chart.setTitle(QStringLiteral("boards"));
    chart.setBars(barsOf({1200, 5}));
    chart.resize(600, 400);
    // Size and data stay the same from here on, so the font alone accounts for a different plot.
    const QRectF small = chart.plotRect();
    QFont larger = chart.font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    chart.setFont(larger);
    const QRectF large = chart.plotRect();
    // The plot gives way on three sides: left, top and bottom.
    QVERIFY(large.left() > small.left());
    QVERIFY(large.top() > small.top());
    QVERIFY(large.bottom() < small.bottom());
    // 1200 is the largest value, and its text in the larger font has to fit left of the plot.
    QVERIFY(large.left() > QFontMetrics(larger).horizontalAdvance(QStringLiteral("1200")));
}

// The live charts take a point per finished board: the yield from the first board, the rate
// once a minute has passed.
void TestCharts::runChartsFollowTheTally() {
    RunCharts charts;
    StationTally tally;
    tally.count(finished(BoardReport::Outcome::Failed, QStringLiteral("AABBCCDDEE01")));
    // At 30 s no rate is due yet, but the one failed board already gives a yield of 0.
    charts.add(30, tally);
    QCOMPARE(charts.perHour().points().size(), 0);
    QCOMPARE(charts.yield().points().size(), 1);
    QCOMPARE(charts.yield().points().first().value, 0.0);
    // The board that failed now passes, and a second one passes at its first try.
    tally.count(finished(BoardReport::Outcome::Success, QStringLiteral("AABBCCDDEE01")));
    tally.count(finished(BoardReport::Outcome::Success, QStringLiteral("AABBCCDDEE02")));
    charts.add(120, tally);
    QCOMPARE(charts.perHour().points().size(), 1);
    // Two boards in 120 s are 60 an hour; the repeated run of the first board does not make it a
    // third.
    QCOMPARE(charts.perHour().points().first().value, 60.0);
    // One of the two boards passed at its first try, which gives 0.5; the later success does not
    // wipe out the failure.
    QCOMPARE(charts.yield().points().last().value, 0.5);
    QCOMPARE(charts.yield().points().last().time, 120.0);
    charts.clear();
    QVERIFY(!charts.perHour().hasData());
    QVERIFY(!charts.yield().hasData());
}

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
