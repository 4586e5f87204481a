// The diagnostic stream's lines: a message written as a piece never runs into the next one,
// while progress ticks stay on the line that a count ends.
#include "Diagnostics.h"

#include <QTemporaryFile>
#include <QTest>
#include <thread>

class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void shownOnRequest_data();
    void shownOnRequest();
};

void TestDiagnostics::lines_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<bool>>("lineEnds");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("whole lines") << QStringList{"a", "b"} << QList{true, true}
                                 << QByteArray("a\nb\n");
    QTest::newRow("ticks ended by a count")
        << QStringList{"x", "C", "1"} << QList{false, false, true} << QByteArray("xC1\n");
    QTest::newRow("result then the reopen")
        << QStringList{"download \"a.img\" file success!", "open succeed"} << QList{false, true}
        << QByteArray("download \"a.img\" file success!\nopen succeed\n");
    QTest::newRow("message ended by an empty line")
        << QStringList{"Start the download ...", ""} << QList{false, true}
        << QByteArray("Start the download ...\n");
    QTest::newRow("message with its own line end")
        << QStringList{"Waiting for timeout.\r\n", "next"} << QList{false, true}
        << QByteArray("Waiting for timeout.\r\nnext\n");
    QTest::newRow("tick after a message")
        << QStringList{"Wait ...", ">", ">"} << QList{false, false, false}
        << QByteArray("Wait ...\n>>");
    QTest::newRow("two messages as pieces")
        << QStringList{"one", "two"} << QList{false, false} << QByteArray("one\ntwo\n");
    QTest::newRow("message as the last piece")
        << QStringList{"OFFline Serial /dev/pts/0"} << QList{false}
        << QByteArray("OFFline Serial /dev/pts/0\n");
    QTest::newRow("empty line later stays")
        << QStringList{"Wait ...", ">", ""} << QList{false, false, true}
        << QByteArray("Wait ...\n>\n");
}

// Each row runs in a thread of its own, since a thread's open message is its own.
void TestDiagnostics::lines() {
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, lineEnds);
    QFETCH(QByteArray, written);
    QTemporaryFile file;
    QVERIFY(file.open());
    std::FILE* stream = std::fopen(qPrintable(file.fileName()), "w");
    QVERIFY(stream);
    setDiagnosticStream(stream);
    std::thread writer([&] {
        for (qsizetype i = 0; i < texts.size(); ++i)
            diagnostic(texts.at(i), lineEnds.at(i));
    });
    writer.join();
    setDiagnosticStream(stdout);
    std::fclose(stream);
    QCOMPARE(file.readAll(), written);
}

void TestDiagnostics::shownOnRequest_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("with -v") << true;
    QTest::newRow("without -v") << false;
}

// Without -v neither the program's categories nor the XMODEM sender's retries and cancels
// (critical messages of their own) reach a terminal: the window and the flasher say the outcome.
void TestDiagnostics::shownOnRequest() {
    QFETCH(bool, shown);
    showDiagnostics(shown, stderr);
    const QLoggingCategory sender("xmodem.XMODEM");
    QCOMPARE(sender.isCriticalEnabled(), shown);
    QCOMPARE(sender.isWarningEnabled(), shown);
    QCOMPARE(sender.isInfoEnabled(), shown);
    QCOMPARE(lcWorker().isDebugEnabled(), shown);
    QCOMPARE(lcPorts().isInfoEnabled(), shown);
}

QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
