// What the log view draws of a batch it cannot draw whole: the end, after a marked gap.
#include "console/ConsoleGap.h"

#include <QTest>

class TestConsoleGap : public QObject {
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
};

namespace {
const qsizetype kDrawable = ConsoleGap::kDrawable;
const QByteArray kEllipsis("\xe2\x80\xa6");

QByteArray lines(qsizetype count, qsizetype length) {
    QByteArray text;
    for (qsizetype i = 0; i < count; ++i)
        text += QByteArray(length - 1, char('a' + i % 26)) + '\n';
    return text;
}
} // namespace

void TestConsoleGap::fit_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("drawn");

    const QByteArray fits = lines(kDrawable / 100, 100);
    QTest::newRow("fits whole") << fits << fits;
    const QByteArray exact(kDrawable, 'x');
    QTest::newRow("exactly the limit") << exact << exact;
    // 2000 lines of 100 bytes: the drawn end starts at the line after the cut.
    const QByteArray many = lines(2000, 100);
    const qsizetype skipped = ((many.size() - kDrawable) / 100 + 1) * 100;
    QTest::newRow("many lines") << many
                                << "\n" + kEllipsis + " 134500 bytes not shown\n" +
                                       many.mid(skipped);
    const QByteArray flood = lines(30000, 100);
    const qsizetype floodSkipped = ((flood.size() - kDrawable) / 100 + 1) * 100;
    QTest::newRow("megabytes") << flood
                               << "\n" + kEllipsis + " 2.9 MB not shown\n" +
                                      flood.mid(floodSkipped);
    // One line of two-byte characters and a last ASCII one: the cut falls inside a character
    // and moves on to the next.
    QByteArray wide;
    for (qsizetype i = 0; i < kDrawable; ++i)
        wide += "\xc3\xa9";
    wide += 'z';
    QTest::newRow("one line, cut inside a character")
        << wide << "\n" + kEllipsis + " 65538 bytes not shown\n" + wide.mid(kDrawable + 2);
}

void TestConsoleGap::fit() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, drawn);
    QCOMPARE(ConsoleGap::fit(text), drawn);
}

QTEST_APPLESS_MAIN(TestConsoleGap)
#include "tst_consolegap.moc"
