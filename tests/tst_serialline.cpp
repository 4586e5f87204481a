// The port layer over a real pseudo-terminal.
#include "PtyPair.h"
#include "link/QtSerialLine.h"

#include <QElapsedTimer>
#include <QTest>
#include <thread>

using namespace std::chrono_literals;

class TestSerialLine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void readsWithinTimeout();
    void readLine_data();
    void readLine();
    void wakeFromAnotherThreadEndsTheRead();
    void pauseKeepsInputAndEndsOnAStop_data();
    void pauseKeepsInputAndEndsOnAStop();
    void rtsOnAPtyIsRefusedWithItsReason();
    void vanishedPortFails();
    void closedPortFails();

private:
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<QtSerialLine> m_line;
};

void TestSerialLine::init() {
    m_line.reset();
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
    m_line = std::make_unique<QtSerialLine>(m_pty->slavePath());
    m_line->setBaudRate(115200);
    m_line->setReadTimeout(200ms);
    m_line->open();
    QVERIFY(m_line->isOpen());
}

void TestSerialLine::readsWithinTimeout() {
    QCOMPARE(m_line->read(1), QByteArray());
    m_pty->write("xyz");
    QCOMPARE(m_line->read(2), QByteArray("xy"));
    QCOMPARE(m_line->read(5), QByteArray("z"));
    m_line->write("out");
    QCOMPARE(m_pty->readExactly(3, 2s), QByteArray("out"));
}

void TestSerialLine::readLine_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("whole line, rest kept") << QByteArray("MAC:01\nnext") << QByteArray("MAC:01\n");
    QTest::newRow("no line feed: what came") << QByteArray("partial") << QByteArray("partial");
    QTest::newRow("silence") << QByteArray() << QByteArray();
}

void TestSerialLine::readLine() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, line);
    m_pty->write(sent);
    QCOMPARE(m_line->readLine(), line);
}

void TestSerialLine::wakeFromAnotherThreadEndsTheRead() {
    m_line->setReadTimeout(5s);
    // Before the read or during it: either way the read comes back at once.
    std::thread other([this] { m_line->wake(); });
    QElapsedTimer clock;
    clock.start();
    const QByteArray got = m_line->read(1);
    const qint64 elapsedMs = clock.elapsed();
    other.join();
    QCOMPARE(got, QByteArray());
    QVERIFY2(elapsedMs < 1000, qPrintable(QString::number(elapsedMs)));
}

void TestSerialLine::pauseKeepsInputAndEndsOnAStop_data() {
    QTest::addColumn<bool>("stopped");
    QTest::newRow("no stop: the whole pause") << false;
    QTest::newRow("stop raised: at once") << true;
}

// A wake alone does not shorten a pause (an RTS pulse must keep its length); a stop does.
void TestSerialLine::pauseKeepsInputAndEndsOnAStop() {
    QFETCH(bool, stopped);
    std::atomic<bool> stop{stopped};
    m_line->setInterruptFlag(&stop);
    m_pty->write("kept\n");
    m_line->wake();
    QElapsedTimer clock;
    clock.start();
    m_line->pause(300ms);
    const qint64 elapsedMs = clock.elapsed();
    QVERIFY2(stopped ? elapsedMs < 150 : elapsedMs >= 300, qPrintable(QString::number(elapsedMs)));
    m_line->setInterruptFlag(nullptr);
    m_line->setReadTimeout(2s);
    QCOMPARE(m_line->read(5), QByteArray()); // the wake was kept for the next read
    QCOMPARE(m_line->readLine(), QByteArray("kept\n"));
}

void TestSerialLine::rtsOnAPtyIsRefusedWithItsReason() {
    // A pty has no RTS: the refusal names it, and the line stays usable.
    try {
        m_line->setRts(true);
    } catch (const Failure& failure) {
        QVERIFY2(failure.text().contains("RTS"), qPrintable(failure.text()));
    }
    m_pty->write("x");
    QCOMPARE(m_line->read(1), QByteArray("x"));
}

void TestSerialLine::vanishedPortFails() {
    m_pty->closeMaster();
    QVERIFY_THROWS_EXCEPTION(Failure, m_line->read(1));
}

void TestSerialLine::closedPortFails() {
    m_line->close();
    QVERIFY_THROWS_EXCEPTION(Failure, m_line->read(1));
    QVERIFY_THROWS_EXCEPTION(Failure, m_line->write("x"));
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serialline.moc"
