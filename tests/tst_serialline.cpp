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
    void rtsFromAnotherThreadDuringRead();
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

void TestSerialLine::rtsFromAnotherThreadDuringRead() {
    m_line->setReadTimeout(5s);
    QString outcome;
    qint64 answeredAfterMs = -1;
    std::thread other([&] {
        QElapsedTimer clock;
        clock.start();
        try {
            m_line->setRts(true);
            outcome = "done";
        } catch (const Failure& failure) {
            outcome = failure.text(); // a pty has no RTS: the refusal must come back, promptly
        }
        answeredAfterMs = clock.elapsed();
        m_pty->write("!");
    });
    QThread::msleep(20); // let the request meet a read that is already waiting
    const QByteArray got = m_line->read(1);
    other.join();
    QCOMPARE(got, QByteArray("!"));
    QVERIFY2(outcome == "done" || outcome.contains("RTS"), qPrintable(outcome));
    QVERIFY2(answeredAfterMs >= 0 && answeredAfterMs < 1000,
             qPrintable(QString::number(answeredAfterMs)));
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
