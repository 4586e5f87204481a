// The end of a wait on the chip as a script counts it: real seconds on a monotonic clock.
#include "link/WaitLimit.h"

#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;

class TestWaitLimit : public QObject {
    Q_OBJECT
private slots:
    void realSecondsLastTheirLength();
};

// A whole-second limit of one second may end at once, when the wall clock's second changes;
// a script asking for one second gets a whole one.
void TestWaitLimit::realSecondsLastTheirLength() {
    QElapsedTimer clock;
    clock.start();
    const WaitLimit limit(1s, false);
    QVERIFY(!limit.passed());
    QVERIFY(QTest::qWaitFor([&] { return limit.passed(); }, 3000));
    QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestWaitLimit)
#include "tst_waitlimit.moc"
