// The serial worker's command loop and console over a real pseudo-terminal.
#include "Diagnostics.h"
#include "PtyPair.h"
#include "ThreadSignalSpy.h"
#include "worker/ConsoleStream.h"
#include "worker/SerialWorker.h"

#include <QTemporaryFile>
#include <QTest>
#include <thread>

using namespace std::chrono_literals;

namespace {
using Worker::State;

// Each spy entry holds the arguments of one emission: argument 0 is the state read here, argument
// 1 the reason text that the tests read themselves. The index must exist, so callers first wait
// for an emission or check the count.
State stateAt(const QList<QVariantList>& states, int index) {
    return states.at(index).at(0).value<State>();
}

// Collects console batches the way the window does, acknowledging each one.
struct ConsoleCollector {
    // The callback captures this, so the collector has to stay at one address while batches can
    // arrive. Tests declare it after the worker, so it is destroyed before the worker is.
    explicit ConsoleCollector(SerialWorker& worker) {
        worker.showConsoleIn(&context, [this](const QByteArray& batch) {
            text += QString::fromUtf8(stream.show(batch));
        });
    }
    QObject context;
    ConsoleStream stream;
    QString text;
};
} // namespace

class TestWorker : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void consoleText_data();
    void consoleText();
    void openMissingPort();
    void closeStopsReading();
    void reopenKeepsOneLoop();
    void portVanishesUnderConsole();
    void idleLoopAnswersAtOnce();
    void writesReachTheChipInOrder();
    void writesWithoutConsoleAreDropped();
    void writeWakesTheConsoleRead();

private:
    bool openOnPty(SerialWorker& worker);
    bool close(SerialWorker& worker);

    std::unique_ptr<PtyPair> m_pty;
};

// QtTest runs this before each test function and also before each data row, so every row of
// consoleText gets a pty with no bytes left over from the row before.
void TestWorker::init() {
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
}

// Runs once the test body has returned, so the worker local to that test is already destroyed when
// the pty goes away.
void TestWorker::cleanup() {
    m_pty.reset();
}

// The spy is connected before the request so that a quick answer from another thread is not
// missed. True means exactly one state change, to Open, with an empty reason; the count is tested
// before entry 0 is read. It returns a bool because QVERIFY would only leave this helper, so
// callers wrap the call in QVERIFY.
bool TestWorker::openOnPty(SerialWorker& worker) {
    ThreadSignalSpy states(&worker, &SerialWorker::stateChanged);
    worker.requestOpen(m_pty->slavePath(), 115200);
    return states.wait(5000) && states.size() == 1 && stateAt(states, 0) == State::Open &&
           states.first().at(1).toString().isEmpty();
}

bool TestWorker::close(SerialWorker& worker) {
    ThreadSignalSpy states(&worker, &SerialWorker::stateChanged);
    worker.requestClose();
    return states.wait(5000) && states.size() == 1 && stateAt(states, 0) == State::Closed;
}

void TestWorker::consoleText_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");

    QTest::newRow("carriage return dropped") << QByteArray("abc\r\n") << "abc\n";
    // Six bytes, three for each character, must come out as two characters, however the reads
    // happen to split them.
    QTest::newRow("multi-byte character whole")
        << QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd") << QString::fromUtf8("你好");
    // The hex escape ends at z, which is no hex digit, so two bytes are sent: 0x80, a UTF-8
    // continuation byte with no lead byte before it, and a plain z.
    QTest::newRow("lone high byte shows nothing") << QByteArray("\x80z") << "z";
    QTest::newRow("progress marker stays text") << QByteArray("Bar:57") << "Bar:57";
}

void TestWorker::consoleText() {
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    SerialWorker worker;
    ConsoleCollector console(worker);
    // Connected before the port opens, so the final check also covers messages given while
    // opening.
    ThreadSignalSpy messages(&worker, &SerialWorker::message);
    QVERIFY(openOnPty(worker));
    m_pty->write(sent);
    // Waits for the length, not for equality: wrong text of sufficient length ends the wait at
    // once, and the comparison below then prints both strings.
    QVERIFY(QTest::qWaitFor([&] { return console.text.size() >= shown.size(); }, 5000));
    QCOMPARE(console.text, shown);
    QVERIFY(messages.isEmpty());
}

void TestWorker::openMissingPort() {
    SerialWorker worker;
    ThreadSignalSpy messages(&worker, &SerialWorker::message);
    ThreadSignalSpy states(&worker, &SerialWorker::stateChanged);
    worker.requestOpen("/dev/tarnwell-no-such-port", 115200);
    QVERIFY(states.wait(5000));
    QCOMPARE(states.size(), 1);
    QCOMPARE(stateAt(states, 0), State::Failed);
    const QString reason = states.first().at(1).toString();
    QVERIFY2(reason.contains("/dev/tarnwell-no-such-port"), qPrintable(reason));
    // Read with no further wait, so the test relies on the message having been recorded by the
    // time the state change has.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), reason + "\r\n");
    QCOMPARE(worker.state(), State::Failed);
}

void TestWorker::closeStopsReading() {
    SerialWorker worker;
    ConsoleCollector console(worker);
    QVERIFY(openOnPty(worker));
    QVERIFY(close(worker));
    QCOMPARE(worker.state(), State::Closed);
    m_pty->write("late");
    // Absence can only be shown by giving a read the chance to happen: longer than one read.
    QTest::qWait(400);
    QCOMPARE(console.text, QString());
}

void TestWorker::reopenKeepsOneLoop() {
    QTemporaryFile diagnostics;
    QVERIFY(diagnostics.open());
    // A second handle on the temporary file. The QTemporaryFile handle stays at position 0, so its
    // readAll later returns everything written through this one.
    std::FILE* stream = std::fopen(qPrintable(diagnostics.fileName()), "w");
    setDiagnosticStream(stream);
    {
        // The inner block destroys the worker before the diagnostic stream is switched back and
        // closed, so its thread can't write to a closed FILE.
        SerialWorker worker;
        ConsoleCollector console(worker);
        QVERIFY(openOnPty(worker));
        QVERIFY(close(worker));
        QVERIFY(openOnPty(worker));
        m_pty->write("again");
        QVERIFY(QTest::qWaitFor([&] { return console.text == "again"; }, 5000));
    }
    setDiagnosticStream(stdout);
    std::fclose(stream);
    // fclose has flushed the buffered output by now. Two opens with a close between them must
    // leave a single "thread 1" line; a loop started anew by the second open would change the
    // count.
    QCOMPARE(diagnostics.readAll().count("thread 1\n"), 1);
}

// A pulled cable: one line naming the port and why, the state says so, and no more reads.
void TestWorker::portVanishesUnderConsole() {
    SerialWorker worker;
    ConsoleCollector console(worker);
    ThreadSignalSpy messages(&worker, &SerialWorker::message);
    QVERIFY(openOnPty(worker));
    // Created only after the open, so that entry 0 is the failure and not the change to Open.
    ThreadSignalSpy states(&worker, &SerialWorker::stateChanged);
    m_pty->write("last words\n");
    // Seeing the text shows that the console is being read before the master side is closed.
    QVERIFY(QTest::qWaitFor([&] { return console.text == "last words\n"; }, 5000));
    m_pty->closeMaster();
    QVERIFY(states.wait(1000));
    QCOMPARE(stateAt(states, 0), State::Failed);
    const QString reason = states.first().at(1).toString();
    QVERIFY2(reason.contains(m_pty->slavePath()), qPrintable(reason));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().first().toString(), reason + "\r\n");
    QCOMPARE(worker.state(), State::Failed);
    // Failure must be reported once: a loop that went on reading the dead port could produce a
    // second state change in this time.
    QVERIFY(!states.wait(400));
}

// Commands wake the loop rather than wait for a poll: a close given in the middle of a
// console read is answered well before the read's own time-out would end it.
void TestWorker::idleLoopAnswersAtOnce() {
    // Nothing is written to the pty, so a console read has no data to end it early and only the
    // close request can.
    SerialWorker worker;
    ConsoleCollector console(worker);
    for (int round = 0; round < 5; ++round) {
        QVERIFY(openOnPty(worker));
        ThreadSignalSpy states(&worker, &SerialWorker::stateChanged);
        worker.requestClose();
        QVERIFY(states.wait(250));
        QCOMPARE(stateAt(states, 0), State::Closed);
    }
}

// Written from other threads than the worker's and the reader's, in many small pieces.
void TestWorker::writesReachTheChipInOrder() {
    SerialWorker worker;
    ConsoleCollector console(worker);
    QVERIFY(openOnPty(worker));
    QByteArray expected;
    for (int i = 0; i < 200; ++i)
        expected += QByteArray::number(i) + ',';
    std::thread writer([&] {
        for (int i = 0; i < 200; ++i)
            worker.requestWrite(QByteArray::number(i) + ',');
    });
    // Reading goes on while the other thread still writes, so the pty's buffer is drained as it
    // fills. The expected text is 690 bytes: 10 pieces of two, 90 of three and 100 of four.
    const QByteArray received = m_pty->readExactly(int(expected.size()), 5s);
    // Must come before the comparison: a failing QCOMPARE returns from the function, and
    // destroying a thread that is still joinable terminates the program.
    writer.join();
    QCOMPARE(received, expected);
}

// Bytes given before the first open, while closed, or after the port failed reach no later
// console; nothing crashes.
void TestWorker::writesWithoutConsoleAreDropped() {
    SerialWorker worker;
    ConsoleCollector console(worker);
    worker.requestWrite("before open");
    QVERIFY(openOnPty(worker));
    QVERIFY(close(worker));
    worker.requestWrite("while closed");
    QVERIFY(openOnPty(worker));
    worker.requestWrite("open");
    // Reading just four bytes is enough to catch a kept write: had the earlier ones been queued,
    // the pty would deliver "befo" or "whil" first.
    QCOMPARE(m_pty->readExactly(int(qstrlen("open")), 5s), QByteArray("open"));
    m_pty->closeMaster();
    QVERIFY(QTest::qWaitFor([&] { return worker.state() == State::Failed; }, 5000));
    // No result is checked here; the test passes if this request and the worker's destruction
    // after it go through without a crash.
    worker.requestWrite("after the port failed");
}

// A write waits for no read time-out: it goes out well within one.
void TestWorker::writeWakesTheConsoleRead() {
    SerialWorker worker;
    ConsoleCollector console(worker);
    QVERIFY(openOnPty(worker));
    for (int round = 0; round < 5; ++round) {
        worker.requestWrite("x");
        // The reply must arrive within 150 ms in every round, with the console left open
        // throughout, so each write meets a loop that has gone back to reading.
        QCOMPARE(m_pty->read(150ms), QByteArray("x"));
    }
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
