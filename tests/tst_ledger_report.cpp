// The HTML report: well-formed, each chart there, outside text escaped, nothing named from the
// network; and the SVG writer's escaping underneath.
#include "LedgerFixtures.h"
#include "ledger/Ledger.h"
#include "report/LedgerReport.h"
#include "report/SvgWriter.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// Element ids and the text of every element, from a page that must parse as XML.
struct ParsedPage {
    // Empty when the reader got to the end without an error; the tests check it first, because the
    // other fields are only partly filled after a parse error.
    QString error;
    QStringList ids;
    QStringList svgLabels;
    QString text;
    int tableRows = 0;
};

// Walks the page token by token and collects ids, SVG labels, table rows and character data, with
// entities already resolved by the reader.
ParsedPage parse(const QString& html) {
    ParsedPage page;
    QXmlStreamReader reader(html);
    // atEnd() also turns true on the first error, so malformed input ends the loop instead of
    // spinning.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (attributes.hasAttribute("id"))
                page.ids << attributes.value("id").toString();
            // An svg without an aria-label still adds an empty string, so the size of svgLabels is
            // the number of svg elements in the page.
            if (reader.name() == QLatin1String("svg"))
                page.svgLabels << attributes.value("aria-label").toString();
            if (reader.name() == QLatin1String("tr"))
                ++page.tableRows;
        } else if (reader.isCharacters()) {
            // Pieces are joined with nothing between them, so a label and a value in neighbouring
            // elements read as one run, such as "Boards4".
            page.text += reader.text();
        }
    }
    if (reader.hasError())
        page.error =
            QStringLiteral("%1 at line %2").arg(reader.errorString()).arg(reader.lineNumber());
    return page;
}

// A failure whose texts try to break out of the page.
BoardRecord hostileFailure() {
    BoardRecord record = LedgerFixtures::bareRecord();
    record.attemptKey = QStringLiteral("hostile");
    record.station = QStringLiteral("<script>alert(1)</script>");
    record.lot = QStringLiteral("L&\"'<b>");
    record.outcome = BoardOutcome::Failed;
    record.cause = QStringLiteral("line-lost");
    // U+0001 may not appear in XML 1.0 at all and "]]>" may not stand unescaped in text, so either
    // one copied through as it is would make parse() report an error.
    record.error = QStringLiteral("<img src=\"https://example.com/x.png\"> \x01 ]]>");
    return record;
}
} // namespace

// QTest calls the private slots in the order declared, and a slot with a _data partner runs once
// for each row; the pairing goes by name, so rename both together.
class TestLedgerReport : public QObject {
    Q_OBJECT

private:
    QString reportOn(const QList<BoardRecord>& attempts, const LedgerFilter& filter);

    QTemporaryDir m_dir;
    // Counts the databases made so far; reportOn() puts it in the file name so that no two rows or
    // tests share records.
    int m_ledgers = 0;

private slots:
    void initTestCase();
    void escaped_data();
    void escaped();
    void pageHoldsEachChart_data();
    void pageHoldsEachChart();
    void outsideTextStaysText();
    void namesNothingFromTheNetwork();
};

void TestLedgerReport::initTestCase() {
    QVERIFY(m_dir.isValid());
}

// Writes the attempts to a new SQLite ledger (l1.sqlite, l2.sqlite and so on) and returns the page
// read back from it, so a test covers storage as well as rendering.
QString TestLedgerReport::reportOn(const QList<BoardRecord>& attempts, const LedgerFilter& filter) {
    Ledger ledger(LedgerUrl::sqlite(m_dir.filePath(QStringLiteral("l%1.sqlite").arg(++m_ledgers))));
    for (const BoardRecord& record : attempts)
        ledger.write(record);
    // A fixed time instead of the clock keeps the page the same from run to run.
    const QDateTime made = LedgerFixtures::at("2026-03-02T07:00:00.000Z");
    return LedgerReport::html(LedgerReport::read(ledger, filter, made));
}

void TestLedgerReport::escaped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("readBack"); // the text node an XML reader gets
    QTest::newRow("plain") << "line-1"
                           << "line-1"
                           << "line-1";
    QTest::newRow("markup") << "<b>&</b>"
                            << "&lt;b&gt;&amp;&lt;/b&gt;"
                            << "<b>&</b>";
    QTest::newRow("quotes") << "a\"b'c"
                            << "a&quot;b&#39;c"
                            << "a\"b'c";
    QTest::newRow("end of a CDATA") << "]]>"
                                    << "]]&gt;"
                                    << "]]>";
    // The one row whose text does not come back: U+0001 has no escaped form in XML 1.0, so U+FFFD
    // takes its place, both in the escaped form and after parsing.
    QTest::newRow("control character")
        << QString("a\x01z") << QString("a\uFFFDz") << QString("a\uFFFDz");
    QTest::newRow("line break kept") << "a\nb"
                                     << "a\nb"
                                     << "a\nb";
    QTest::newRow("non-ASCII kept") << "Zoë 试"
                                    << "Zoë 试"
                                    << "Zoë 试";
}

void TestLedgerReport::escaped() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QFETCH(QString, readBack);
    QCOMPARE(xmlEscaped(text), escaped);
    // The text goes in twice, as the writer's third argument and as drawn text, yet the character
    // data must equal a single copy. The aria-label is only counted, and parsing shows that its
    // quotes did not break the attribute.
    SvgWriter svg(10, 10, text);
    svg.text({1, 1}, text);
    const ParsedPage page = parse(svg.svg());
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    QCOMPARE(page.text.trimmed(), readBack.trimmed());
    QCOMPARE(page.svgLabels.size(), 1);
}

void TestLedgerReport::pageHoldsEachChart_data() {
    QTest::addColumn<QStringList>("filter"); // lot, station
    QTest::addColumn<QStringList>("charts"); // the ids that hold an SVG chart
    // Four failures and the heading make 5, three make 4; 0 means that the page has no table at
    // all, not even a heading.
    QTest::addColumn<int>("failureRows");    // with the table's heading
    const QStringList all{"boards-over-time", "yield-by-station", "yield-by-lot", "failure-causes",
                          "time-per-board"};
    QTest::newRow("the whole day") << QStringList{"", ""} << all << 5;
    QTest::newRow("lot L2: nothing passed")
        << QStringList{"L2", ""}
        << QStringList{"boards-over-time", "yield-by-station", "yield-by-lot", "failure-causes"}
        << 4;
    QTest::newRow("a lot nobody made") << QStringList{"L9", ""} << QStringList{} << 0;
}

// Each chart is a figure of its own; a chart with nothing to show says so instead.
void TestLedgerReport::pageHoldsEachChart() {
    QFETCH(QStringList, filter);
    QFETCH(QStringList, charts);
    QFETCH(int, failureRows);
    LedgerFilter chosen;
    chosen.lot = filter.at(0);
    chosen.station = filter.at(1);
    const QString html = reportOn(LedgerFixtures::day(), chosen);
    const ParsedPage page = parse(html);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    // All six ids must be there in every row, even for a lot with no attempts, where no svg is
    // expected.
    for (const char* id : {"figures", "boards-over-time", "yield-by-station", "yield-by-lot",
                           "failure-causes", "time-per-board"})
        QVERIFY2(page.ids.contains(QLatin1String(id)), id);
    QCOMPARE(page.svgLabels.size(), charts.size());
    QCOMPARE(page.tableRows, failureRows);
    QCOMPARE(page.ids.contains("last-failures"), failureRows > 0);
    for (const QString& id : charts) {
        // Cuts the page from the id to the next closing figure tag, so an svg in another figure
        // cannot satisfy the check; the total above only shows how many there are.
        const qsizetype at = html.indexOf(QStringLiteral("id=\"%1\"").arg(id));
        const qsizetype next = html.indexOf(QStringLiteral("</figure>"), at);
        QVERIFY2(html.mid(at, next - at).contains(QStringLiteral("<svg")), qPrintable(id));
    }
}

// The day's figures, the causes in the Pareto and the hostile texts read back as the same text.
void TestLedgerReport::outsideTextStaysText() {
    QList<BoardRecord> attempts = LedgerFixtures::day();
    attempts << hostileFailure();
    const QString html = reportOn(attempts, {});
    const ParsedPage page = parse(html);
    QVERIFY2(page.error.isEmpty(), qPrintable(page.error));
    // The hostile texts must be in the parsed text, while the checks on the raw HTML below show
    // that no tag was made from them.
    QVERIFY(page.text.contains(QStringLiteral("<script>alert(1)</script>")));
    QVERIFY(page.text.contains(QStringLiteral("L&\"'<b>")));
    QVERIFY(!html.contains(QStringLiteral("<script")));
    QVERIFY(!html.contains(QStringLiteral("<img")));
    // Boards 4, attempts 9, first-pass yield 2 of 4.
    QVERIFY(page.text.contains(QStringLiteral("Boards4")));
    QVERIFY(page.text.contains(QStringLiteral("Attempts9")));
    QVERIFY(page.text.contains(QStringLiteral("First-pass yield50.0%")));
    for (const char* cause :
         {"sync-timeout: 1 attempts", "line-lost: 1 attempts", "failed at download: 1 attempts"})
        QVERIFY2(page.text.contains(QLatin1String(cause)), cause);
}

void TestLedgerReport::namesNothingFromTheNetwork() {
    QList<BoardRecord> attempts = LedgerFixtures::day();
    attempts << hostileFailure();
    const QString html = reportOn(attempts, {});
    // The hostile error's URL is there only as escaped text, never as something to fetch.
    static const QRegularExpression fetched(
        QStringLiteral("(src|href)\\s*=|url\\(|@import|<link|<script|<img"),
        QRegularExpression::CaseInsensitiveOption);
    // Even in escaped form the text holds "src=", "https:" and "//", which the checks below would
    // report, so it is taken out first.
    const QString withoutOutsideText = QString(html).remove(
        QStringLiteral("&lt;img src=&quot;https://example.com/x.png&quot;&gt;"));
    // The escaped text is 53 characters long and remove() drops every copy, so this also requires
    // that it occurs exactly once.
    QCOMPARE(withoutOutsideText.size(), html.size() - 53);
    QVERIFY2(!fetched.match(withoutOutsideText).hasMatch(),
             qPrintable(fetched.match(withoutOutsideText).captured()));
    // Stricter than a ban on fetching: an xmlns attribute with an http: URL on an inline svg would
    // fail here too.
    for (const char* scheme : {"http:", "https:", "//"})
        QVERIFY2(!withoutOutsideText.contains(QLatin1String(scheme)), scheme);
}

QTEST_GUILESS_MAIN(TestLedgerReport)
#include "tst_ledger_report.moc"
