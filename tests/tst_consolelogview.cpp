// The log view's content: console lines broken where they grow too long, and the scrollback
// bound that drops the oldest lines.
#include "ConsoleLogView.h"

#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

namespace {
constexpr qsizetype kLimit = ConsoleLogView::kMaxLineLength;

QString xs(qsizetype count) {
    return QString(count, u'x');
}

// A line that tells its own number, padded to `length`.
QString numberedLine(int number, int length) {
    return QString::number(number).leftJustified(length, u'.') + u'\n';
}
} // namespace

class TestConsoleLogView : public QObject {
    Q_OBJECT
private slots:
    void consoleText_data();
    void consoleText();
    void scrollbackKeepsNewestLines_data();
    void scrollbackKeepsNewestLines();
};

void TestConsoleLogView::consoleText_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("batches");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ordinary lines as they came")
        << "log" << QStringList{"ab\ncd", "ef\n", "\tg"} << "logab\ncdef\n\tg";
    QTest::newRow("line of the limit") << "" << QStringList{xs(kLimit)} << xs(kLimit);
    QTest::newRow("one past the limit") << "" << QStringList{xs(kLimit + 1)} << xs(kLimit) + "\nx";
    QTest::newRow("limit passed across batches")
        << "" << QStringList{xs(4000), xs(200)} << xs(kLimit) + "\n" + xs(104);
    QTest::newRow("line already shown counts")
        << xs(4000) << QStringList{"y" + xs(99)} << xs(4000) + "y" + xs(95) + "\nxxxx";
    QTest::newRow("line feed at the limit")
        << "" << QStringList{xs(kLimit) + "\na"} << xs(kLimit) + "\na";
    QTest::newRow("surrogate pair stays whole")
        << "" << QStringList{xs(kLimit - 1) + QString::fromUtf8("\xf0\x9f\x98\x80") + "a"}
        << xs(kLimit - 1) + QString::fromUtf8("\xf0\x9f\x98\x80") + "\na";

    QStringList megabyte(64, xs(16 * 1024));
    QStringList brokenLines(1024 * 1024 / kLimit, xs(kLimit));
    QTest::newRow("megabyte line") << "" << megabyte << brokenLines.join(u'\n');
}

void TestConsoleLogView::consoleText() {
    QFETCH(QString, before);
    QFETCH(QStringList, batches);
    QFETCH(QString, shown);
    QTextEdit edit;
    edit.setPlainText(before);
    ConsoleLogView view(&edit);
    for (const QString& batch : batches)
        view.appendConsole(batch);
    QCOMPARE(view.text(), shown);
}

void TestConsoleLogView::scrollbackKeepsNewestLines_data() {
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<int>("lineCount");

    QTest::newRow("short lines") << 20 << ConsoleLogView::kMaxLines + 100;
    QTest::newRow("long lines") << 4000 << int(ConsoleLogView::kMaxCharacters / 4000) + 100;
}

// What stays is a run of whole lines that ends with the newest, within both bounds.
void TestConsoleLogView::scrollbackKeepsNewestLines() {
    QFETCH(int, lineLength);
    QFETCH(int, lineCount);
    QTextEdit edit;
    ConsoleLogView view(&edit);
    QString batch;
    for (int line = 0; line < lineCount; ++line) {
        batch += numberedLine(line, lineLength);
        if (batch.size() >= 16 * 1024 || line == lineCount - 1) {
            view.appendConsole(batch);
            batch.clear();
        }
    }

    QVERIFY(edit.document()->blockCount() <= ConsoleLogView::kMaxLines);
    QVERIFY(edit.document()->characterCount() <= ConsoleLogView::kMaxCharacters);
    QStringList lines = view.text().split(u'\n');
    QCOMPARE(lines.takeLast(), QString());
    QVERIFY(lines.size() < lineCount);
    const int first = lineCount - int(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i) + u'\n', numberedLine(first + i, lineLength));
}

QTEST_MAIN(TestConsoleLogView)
#include "tst_consolelogview.moc"
