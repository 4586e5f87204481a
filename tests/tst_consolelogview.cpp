// The log view's content: console lines broken where they grow too long, the scrollback bound
// that drops the oldest lines, following the end, and the lines the user sent.
#include "console/ConsoleLogView.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

namespace {
// Rows built from kLimit follow the constant. Those with literal lengths, such as 4000 + 200
// leaving a rest of 104, hold only while it is 4096.
constexpr qsizetype kLimit = ConsoleLogView::kMaxLineLength;

QString xs(qsizetype count) {
    return QString(count, u'x');
}

// A line that tells its own number, padded to `length`.
QString numberedLine(int number, int length) {
    // The number is only padded, not cut: numberedLine(7, 10) gives "7" and nine dots, eleven
    // characters with the line feed.
    return QString::number(number).leftJustified(length, u'.') + u'\n';
}
} // namespace

// Each test puts a ConsoleLogView on a QTextEdit of its own, appends text through the view and
// then checks the edit's document, scroll bar or cursor. The edit is declared before the view, so
// it outlives the view that was given its address.
class TestConsoleLogView : public QObject {
    Q_OBJECT
private slots:
    void consoleText_data();
    void consoleText();
    void scrollbackKeepsNewestLines_data();
    void scrollbackKeepsNewestLines();
    void followsTheEnd_data();
    void followsTheEnd();
    void keysResumeFollowing_data();
    void keysResumeFollowing();
    void sentLinesStandApart_data();
    void sentLinesStandApart();
    void linesRunLeftToRight_data();
    void linesRunLeftToRight();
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
    // The 4000 characters already shown leave room for 96: the y and 95 x fill the line, and the
    // last four x go to a new one.
    QTest::newRow("line already shown counts")
        << xs(4000) << QStringList{"y" + xs(99)} << xs(4000) + "y" + xs(95) + "\nxxxx";
    // Reaching the limit does not break the line by itself. Its own line feed ends it, with no
    // empty line in between.
    QTest::newRow("line feed at the limit")
        << "" << QStringList{xs(kLimit) + "\na"} << xs(kLimit) + "\na";
    // The pair takes two UTF-16 units, the 4096th and 4097th of the line. The line runs one unit
    // over the limit so that the pair is not split, and the a starts the next line.
    QTest::newRow("surrogate pair stays whole")
        << "" << QStringList{xs(kLimit - 1) + QString::fromUtf8("\xf0\x9f\x98\x80") + "a"}
        << xs(kLimit - 1) + QString::fromUtf8("\xf0\x9f\x98\x80") + "\na";

    // 64 batches of 16384 characters make 1048576, which is 256 full lines of 4096. No line feed
    // follows the last one, since a break comes only with a further character.
    QStringList megabyte(64, xs(16 * 1024));
    QStringList brokenLines(1024 * 1024 / kLimit, xs(kLimit));
    QTest::newRow("megabyte line") << "" << megabyte << brokenLines.join(u'\n');
}

void TestConsoleLogView::consoleText() {
    QFETCH(QString, before);
    QFETCH(QStringList, batches);
    QFETCH(QString, shown);
    QTextEdit edit;
    // This text is in the edit before the view is made, so the view has to count the length of a
    // line it did not append itself.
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
    // At 4000 characters no line is long enough to be broken, and the total passes the character
    // bound by about 100 lines. The short lines pass the line bound by 100.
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
        // A batch goes in once it holds 16384 characters, which takes 781 short lines or five long
        // ones. The last batch goes in whatever its size, or the newest lines would be missing.
        if (batch.size() >= 16 * 1024 || line == lineCount - 1) {
            view.appendConsole(batch);
            batch.clear();
        }
    }

    QVERIFY(edit.document()->blockCount() <= ConsoleLogView::kMaxLines);
    QVERIFY(edit.document()->characterCount() <= ConsoleLogView::kMaxCharacters);
    QStringList lines = view.text().split(u'\n');
    // The newest line ends with a line feed, so the split leaves an empty element after it that is
    // not a line.
    QCOMPARE(lines.takeLast(), QString());
    QVERIFY(lines.size() < lineCount);
    const int first = lineCount - int(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i) + u'\n', numberedLine(first + i, lineLength));
}

void TestConsoleLogView::followsTheEnd_data() {
    QTest::addColumn<bool>("scrolledBack");
    QTest::addColumn<bool>("selecting");
    QTest::addColumn<bool>("message"); // a worker message instead of console text

    QTest::newRow("at the end") << false << false << false;
    QTest::newRow("at the end, message") << false << false << true;
    QTest::newRow("scrolled back") << true << false << false;
    QTest::newRow("scrolled back, message") << true << false << true;
    QTest::newRow("scrolled back with a selection") << true << true << false;
    QTest::newRow("selection at the end") << false << true << false;
}

// As a terminal: the view follows new text only while it shows the end, and a selection stays.
void TestConsoleLogView::followsTheEnd() {
    QFETCH(bool, scrolledBack);
    QFETCH(bool, selecting);
    QFETCH(bool, message);
    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    ConsoleLogView view(&edit);
    for (int line = 0; line < 200; ++line)
        view.appendConsole(numberedLine(line, 10));
    QScrollBar* bar = edit.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    if (scrolledBack)
        bar->setValue(bar->maximum() / 3);
    // The text ends with a line feed, so the document's last block is empty and the last line
    // stands in the block before it.
    if (selecting) {
        // A line in view: the top one when scrolled back, else the last one.
        QTextCursor cursor = scrolledBack ? edit.cursorForPosition(QPoint(5, 5))
                                          : QTextCursor(edit.document()->lastBlock().previous());
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    // Read after the selection is made, because setTextCursor() may itself scroll to bring the
    // cursor into view.
    const int before = bar->value();
    const QString selected = edit.textCursor().selectedText();

    for (int line = 200; line < 400; ++line) {
        if (message)
            view.appendMessage(numberedLine(line, 10).chopped(1) + "\r\n");
        else
            view.appendConsole(numberedLine(line, 10));
    }
    if (scrolledBack)
        QCOMPARE(bar->value(), before);
    else
        QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(edit.textCursor().selectedText(), selected);
    // Had no selection been made, the comparison above would pass with two empty strings.
    QVERIFY(!selecting || !selected.isEmpty());
}

void TestConsoleLogView::keysResumeFollowing_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("follows");

    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << true << 1 << true;
    QTest::newRow("End") << int(Qt::Key_End) << false << 1 << true;
    // 100 presses are more than 200 lines need. Those past the end leave the bar at its maximum.
    QTest::newRow("Page Down to the end") << int(Qt::Key_PageDown) << false << 100 << true;
    QTest::newRow("Page Down short of the end") << int(Qt::Key_PageDown) << false << 1 << false;
}

// Scrolled back, the keys that reach the end resume following, as the wheel does.
void TestConsoleLogView::keysResumeFollowing() {
    QFETCH(int, key);
    QFETCH(bool, control);
    QFETCH(int, presses);
    QFETCH(bool, follows);
    QTextEdit edit;
    edit.setReadOnly(true);
    edit.resize(300, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    ConsoleLogView view(&edit);
    for (int line = 0; line < 200; ++line)
        view.appendConsole(numberedLine(line, 10));
    QScrollBar* bar = edit.verticalScrollBar();
    bar->setValue(0);
    for (int press = 0; press < presses; ++press)
        QTest::keyClick(&edit, Qt::Key(key), control ? Qt::ControlModifier : Qt::NoModifier);
    const int before = bar->value();
    // First makes sure that the key did or did not reach the end, so that the append below is
    // tested from the position the row is about.
    QCOMPARE(before == bar->maximum(), follows);
    view.appendConsole(numberedLine(200, 10));
    QCOMPARE(bar->value(), follows ? bar->maximum() : before);
    // The bar started at 0, so this proves that even the single Page Down moved the view.
    QVERIFY(bar->value() > 0);
}

void TestConsoleLogView::sentLinesStandApart_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty log") << ""
                               << "» AT+VER\n+OK\n";
    QTest::newRow("after a whole line") << "ready\n"
                                        << "ready\n» AT+VER\n+OK\n";
    QTest::newRow("after half a line") << "> "
                                       << "> \n» AT+VER\n+OK\n";
}

// A sent line is marked, on a line of its own, in its own colour; what the chip says next is not.
void TestConsoleLogView::sentLinesStandApart() {
    QFETCH(QString, before);
    QTextEdit edit;
    edit.setReadOnly(true);
    ConsoleLogView view(&edit);
    view.appendConsole(before);
    view.appendSent("AT+VER");
    view.appendConsole("+OK\n");
    QTEST(view.text(), "shown");
    // Each character and each line feed of the text takes one position in the document, so the
    // index of the mark in text() also finds its block.
    const QTextBlock sent = edit.document()->findBlock(int(view.text().indexOf(u'»')));
    const QTextBlock answer = sent.next();
    QCOMPARE(answer.text(), QString("+OK"));
    const QColor sentColour = sent.begin().fragment().charFormat().foreground().color();
    const QColor answerColour = answer.begin().fragment().charFormat().foreground().color();
    QVERIFY(sentColour != answerColour);
    // A fragment with no foreground of its own yields a default brush, whose colour need not be
    // the one the edit paints with. The palette's text colour is therefore compared as well.
    QVERIFY(sentColour != edit.palette().color(QPalette::Text));
}

void TestConsoleLogView::linesRunLeftToRight_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("clearedFirst");

    QTest::newRow("Hebrew") << QString("שלום עולם 42\n") << false;
    QTest::newRow("Arabic after a clear") << QString("مرحبا 42\n") << true;
    QTest::newRow("Latin after a clear") << QString("wifi: scan done\n") << true;
}

// As in a terminal, a line starting in a right-to-left script still starts at the left.
void TestConsoleLogView::linesRunLeftToRight() {
    QFETCH(QString, line);
    QFETCH(bool, clearedFirst);
    QTextEdit edit;
    ConsoleLogView view(&edit);
    if (clearedFirst) {
        view.appendConsole("boot\n");
        view.clear();
    }
    view.appendConsole(line);
    // The first block is there before any text arrives, in a new document and after clear() alike,
    // so the rows check the one block that no appended line feed creates.
    const QTextBlock block = edit.document()->begin();
    QCOMPARE(block.text() + u'\n', line);
    // A block without a set direction takes it from its text, so Hebrew or Arabic would give
    // RightToLeft here.
    QCOMPARE(block.textDirection(), Qt::LeftToRight);
}

// QTextEdit is a widget and needs the QApplication that this main creates.
QTEST_MAIN(TestConsoleLogView)
#include "tst_consolelogview.moc"
