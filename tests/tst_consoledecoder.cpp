// Console bytes to text, across the boundaries of separate reads.
#include "ConsoleDecoder.h"

#include <QTest>

class TestConsoleDecoder : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
};

void TestConsoleDecoder::decode_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain line, CR dropped") << QList<QByteArray>{"abc\r\n"} << "abc\n";
    QTest::newRow("character split in two reads")
        << QList<QByteArray>{"x\xe4\xbd", "\xa0y"} << QString::fromUtf8("x你y");
    QTest::newRow("character split byte by byte")
        << QList<QByteArray>{"\xe5", "\xa5", "\xbd"} << QString::fromUtf8("好");
    QTest::newRow("lone continuation byte") << QList<QByteArray>{"a\x80", "b"} << "ab";
    QTest::newRow("lead byte cut off by ASCII") << QList<QByteArray>{"\xe4", "q"} << "q";
    QTest::newRow("CR between reads") << QList<QByteArray>{"a\r", "\nb"} << "a\nb";
    QTest::newRow("four-byte character")
        << QList<QByteArray>{"\xf0\x9f", "\x98\x80"} << QString::fromUtf8("\xf0\x9f\x98\x80");
}

void TestConsoleDecoder::decode() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, text);
    ConsoleDecoder decoder;
    QString shown;
    for (const QByteArray& chunk : chunks)
        shown += decoder.decode(chunk);
    QCOMPARE(shown, text);
}

QTEST_APPLESS_MAIN(TestConsoleDecoder)
#include "tst_consoledecoder.moc"
