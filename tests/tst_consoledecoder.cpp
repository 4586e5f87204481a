// Console bytes to text, across the boundaries of separate reads.
#include "worker/ConsoleDecoder.h"

#include <QTest>

class TestConsoleDecoder : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
};

// Each list element stands for one read from the port, so the places where the bytes are split are
// part of the test.
void TestConsoleDecoder::decode_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("text");

    QTest::newRow("plain line, CR dropped") << QList<QByteArray>{"abc\r\n"} << "abc\n";
    // The character is the three bytes E4 BD A0. The first two must be held back until the next
    // read brings the last.
    QTest::newRow("character split in two reads")
        << QList<QByteArray>{"x\xe4\xbd", "\xa0y"} << QString::fromUtf8("x你y");
    QTest::newRow("character split byte by byte")
        << QList<QByteArray>{"\xe5", "\xa5", "\xbd"} << QString::fromUtf8("好");
    QTest::newRow("lone continuation byte") << QList<QByteArray>{"a\x80", "b"} << "ab";
    // The q proves the sequence broken: the held E4 is dropped, but the q itself must not be
    // swallowed with it.
    QTest::newRow("lead byte cut off by ASCII") << QList<QByteArray>{"\xe4", "q"} << "q";
    QTest::newRow("CR between reads") << QList<QByteArray>{"a\r", "\nb"} << "a\nb";
    // EF BF BD is valid input here, so bad bytes cannot be removed by deleting replacement
    // characters from the converted text.
    QTest::newRow("replacement character sent by the chip")
        << QList<QByteArray>{"a\xef\xbf\xbd", "b"}
        << QString::fromUtf8("a\xef\xbf\xbd"
                             "b");
    QTest::newRow("replacement character split in two reads")
        << QList<QByteArray>{"\xef", "\xbf\xbd"} << QString(QChar::ReplacementCharacter);
    // C0 AF and E0 80 AF are both longer spellings of the slash, 2F, which UTF-8 forbids.
    QTest::newRow("overlong form dropped") << QList<QByteArray>{"a\xc0\xaf\xe0\x80\xaf"
                                                                "b"}
                                           << "ab";
    QTest::newRow("surrogate half dropped") << QList<QByteArray>{"a\xed\xa0\x80"
                                                                 "b"}
                                            << "ab";
    // F4 90 80 80 would be U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF dropped") << QList<QByteArray>{"a\xf4\x90\x80\x80"
                                                                  "b"}
                                             << "ab";
    QTest::newRow("bytes that never start a character") << QList<QByteArray>{"a\xff\xfe"
                                                                             "b"}
                                                        << "ab";
    // Sized, as a NUL would end a C string literal.
    QTest::newRow("NUL inside a line")
        << QList<QByteArray>{QByteArray("be\0fore\0\0after\r\n", 17)} << "beforeafter\n";
    QTest::newRow("NUL ending a read")
        << QList<QByteArray>{QByteArray("one\0", 4), "two"} << "onetwo";
    QTest::newRow("NUL after a split character")
        << QList<QByteArray>{"\xe4\xbd", QByteArray("\xa0\0x", 3)} << QString::fromUtf8("你x");
    QTest::newRow("four-byte character")
        << QList<QByteArray>{"\xf0\x9f", "\x98\x80"} << QString::fromUtf8("\xf0\x9f\x98\x80");
}

void TestConsoleDecoder::decode() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, text);
    // One decoder serves all chunks of a row, since it carries the unfinished bytes from one call
    // to the next.
    ConsoleDecoder decoder;
    QString shown;
    // Each result is converted on its own, so a partial character returned by decode() would show
    // up as a replacement character.
    for (const QByteArray& chunk : chunks)
        shown += QString::fromUtf8(decoder.decode(chunk));
    QCOMPARE(shown, text);
}

QTEST_APPLESS_MAIN(TestConsoleDecoder)
#include "tst_consoledecoder.moc"
