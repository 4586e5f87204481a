// The serial worker's command loop and console over a real pseudo-terminal.
#include "Diagnostics.h"
#include "MyThread.h"
#include "PtyPair.h"

#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString kOpenCaption = QStringLiteral("打开串口");
const QString kCloseCaption = QStringLiteral("关闭串口");

// Collects console batches the way the window does, acknowledging each one.
struct ConsoleCollector {
    explicit ConsoleCollector(MyThread_Serial& worker) {
        QObject::connect(&worker, &MyThread_Serial::consoleText, &context,
                         [this, &worker](const QString& batch) {
                             text += batch;
                             worker.consoleTextShown();
                         });
    }
    QObject context;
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

private:
    bool openOnPty(MyThread_Serial& worker);
    bool close(MyThread_Serial& worker);

    std::unique_ptr<PtyPair> m_pty;
};

void TestWorker::init() {
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
}

void TestWorker::cleanup() {
    m_pty.reset();
}

bool TestWorker::openOnPty(MyThread_Serial& worker) {
    QSignalSpy captions(&worker, &MyThread_Serial::openCaptionRequested);
    worker.requestOpen(m_pty->slavePath(), "115200", "2000000", QString());
    return captions.wait(5000) && captions.first().first().toString() == kCloseCaption;
}

bool TestWorker::close(MyThread_Serial& worker) {
    QSignalSpy captions(&worker, &MyThread_Serial::openCaptionRequested);
    worker.requestClose();
    return captions.wait(5000) && captions.first().first().toString() == kOpenCaption;
}

void TestWorker::consoleText_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("shown");

    QTest::newRow("carriage return dropped") << QByteArray("abc\r\n") << "abc\n";
    QTest::newRow("multi-byte character whole")
        << QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd") << QString::fromUtf8("你好");
    QTest::newRow("lone high byte shows nothing") << QByteArray("\x80z") << "z";
    QTest::newRow("progress marker stays text") << QByteArray("Bar:57") << "Bar:57";
}

void TestWorker::consoleText() {
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    MyThread_Serial worker;
    ConsoleCollector console(worker);
    QSignalSpy messages(&worker, &MyThread_Serial::texEdir);
    QVERIFY(openOnPty(worker));
    m_pty->write(sent);
    QVERIFY(QTest::qWaitFor([&] { return console.text.size() >= shown.size(); }, 5000));
    QCOMPARE(console.text, shown);
    QVERIFY(messages.isEmpty());
}

void TestWorker::openMissingPort() {
    MyThread_Serial worker;
    QSignalSpy messages(&worker, &MyThread_Serial::texEdir);
    QSignalSpy enable(&worker, &MyThread_Serial::portBoxEnableRequested);
    QSignalSpy captions(&worker, &MyThread_Serial::openCaptionRequested);
    worker.requestOpen("/dev/tarnwell-no-such-port", "115200", "2000000", QString());
    QVERIFY(enable.wait(5000));
    QVERIFY(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    const QString text = messages.first().first().toString();
    QVERIFY2(text.endsWith("\r\n") && text.contains("tarnwell-no-such-port"), qPrintable(text));
    QVERIFY(QTest::qWaitFor([&] { return worker.state() == "ERROR"; }, 5000));
    QVERIFY(captions.isEmpty());
}

void TestWorker::closeStopsReading() {
    MyThread_Serial worker;
    ConsoleCollector console(worker);
    QVERIFY(openOnPty(worker));
    QVERIFY(close(worker));
    QVERIFY(QTest::qWaitFor([&] { return worker.state() == "Pause"; }, 5000));
    m_pty->write("late");
    // Absence can only be shown by giving a read the chance to happen: longer than one read.
    QTest::qWait(400);
    QCOMPARE(console.text, QString());
}

void TestWorker::reopenKeepsOneLoop() {
    QTemporaryFile diagnostics;
    QVERIFY(diagnostics.open());
    std::FILE* stream = std::fopen(qPrintable(diagnostics.fileName()), "w");
    setDiagnosticStream(stream);
    {
        MyThread_Serial worker;
        ConsoleCollector console(worker);
        QVERIFY(openOnPty(worker));
        QVERIFY(close(worker));
        QVERIFY(openOnPty(worker));
        m_pty->write("again");
        QVERIFY(QTest::qWaitFor([&] { return console.text == "again"; }, 5000));
    }
    setDiagnosticStream(stdout);
    std::fclose(stream);
    QCOMPARE(diagnostics.readAll().count("thread 1\n"), 1);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
