// What the log view draws of a batch it cannot draw whole: the end, after a marked gap.
#include "console/ConsoleGap.h"

#include <QTest>
#include <QTranslator>

// Two table-driven tests of ConsoleGap::fit(): one compares the whole drawn text in the source
// language, the other only the gap line with the English catalogue installed. Both work out the
// byte counts they expect from kDrawable instead of writing them down.
class TestConsoleGap : public QObject {
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void gapLineInEnglish_data();
    void gapLineInEnglish();
};

namespace {
const qsizetype kDrawable = ConsoleGap::kDrawable;
const QByteArray kEllipsis("\xe2\x80\xa6");

// `length` includes the line feed and must be at least 1, so the result is exactly count * length
// bytes and cuts can be worked out by plain arithmetic. The letter changes from line to line, so a
// cut that is one line off fails the comparison.
QByteArray lines(qsizetype count, qsizetype length) {
    QByteArray text;
    for (qsizetype i = 0; i < count; ++i)
        text += QByteArray(length - 1, char('a' + i % 26)) + '\n';
    return text;
}
} // namespace

using LeftOut = ConsoleGap::LeftOut;
Q_DECLARE_METATYPE(ConsoleGap::LeftOut)

void TestConsoleGap::fit_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LeftOut>("leftOut");
    QTest::addColumn<QByteArray>("drawn");

    const QByteArray fits = lines(kDrawable / 100, 100);
    QTest::newRow("fits whole") << fits << LeftOut::Lost << fits;
    QTest::newRow("fits whole, log file saved") << fits << LeftOut::InLogFile << fits;
    const QByteArray exact(kDrawable, 'x');
    QTest::newRow("exactly the limit") << exact << LeftOut::Lost << exact;
    // 2000 lines of 100 bytes: the drawn end starts at the line after the cut.
    const QByteArray many = lines(2000, 100);
    // The last kDrawable bytes start inside some line, and that line goes whole: hence the
    // division, which rounds down, and then one line more.
    const qsizetype skipped = ((many.size() - kDrawable) / 100 + 1) * 100;
    QTest::newRow("many lines") << many << LeftOut::Lost
                                << "\n" + kEllipsis + " " + QByteArray::number(skipped) +
                                       " 字节未显示\n" + many.mid(skipped);
    const QByteArray flood = lines(30000, 100);
    const qsizetype floodSkipped = ((flood.size() - kDrawable) / 100 + 1) * 100;
    QTest::newRow("megabytes") << flood << LeftOut::Lost
                               << "\n" + kEllipsis + " 3.0 MB未显示\n" + flood.mid(floodSkipped);
    QTest::newRow("megabytes, log file saved")
        << flood << LeftOut::InLogFile
        << "\n" + kEllipsis + " 3.0 MB未显示；全部内容都在日志文件中\n" + flood.mid(floodSkipped);
    // One line of two-byte characters and a last ASCII one: the cut falls inside a character
    // and moves on to the next.
    QByteArray wide;
    // These characters and the z make 2 * kDrawable + 1 bytes, so the last kDrawable bytes begin
    // at offset kDrawable + 1. With an even limit that is the second byte of a character, and the
    // next one starts at kDrawable + 2. There is no line feed to cut at.
    for (qsizetype i = 0; i < kDrawable; ++i)
        wide += "\xc3\xa9";
    wide += 'z';
    QTest::newRow("one line, cut inside a character")
        << wide << LeftOut::Lost
        << "\n" + kEllipsis + " " + QByteArray::number(kDrawable + 2) + " 字节未显示\n" +
               wide.mid(kDrawable + 2);
}

void TestConsoleGap::fit() {
    QFETCH(QByteArray, text);
    QFETCH(LeftOut, leftOut);
    QFETCH(QByteArray, drawn);
    QCOMPARE(ConsoleGap::fit(text, leftOut), drawn);
}

void TestConsoleGap::gapLineInEnglish_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LeftOut>("leftOut");
    QTest::addColumn<QByteArray>("gapLine");

    const QByteArray many = lines(2000, 100);
    const qsizetype skipped = ((many.size() - kDrawable) / 100 + 1) * 100;
    QTest::newRow("bytes") << many << LeftOut::Lost
                           << kEllipsis + " " + QByteArray::number(skipped) + " bytes not shown";
    const QByteArray flood = lines(30000, 100);
    QTest::newRow("megabytes, log file saved")
        << flood << LeftOut::InLogFile
        << kEllipsis + " 3.0 MB not shown; all of it is in the log file";
}

// The window's English catalogue carries the gap's line.
void TestConsoleGap::gapLineInEnglish() {
    QFETCH(QByteArray, text);
    QFETCH(LeftOut, leftOut);
    QFETCH(QByteArray, gapLine);
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/i18n/tarnwell_en.qm")));
    // The gap line is translated while fit() runs, so the catalogue has to be installed before the
    // call.
    QVERIFY(QCoreApplication::installTranslator(&english));
    const QByteArray drawn = ConsoleGap::fit(text, leftOut);
    QCoreApplication::removeTranslator(&english);
    // The drawn text opens with a line feed, so element 0 is empty and the gap line is element 1.
    QCOMPARE(drawn.split('\n').value(1), gapLine);
}

QTEST_GUILESS_MAIN(TestConsoleGap)
#include "tst_consolegap.moc"
