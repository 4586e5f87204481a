#include "link/BootFrames.h"
#include "values/Failure.h"
#include "values/GainTable.h"
#include "values/HexDigits.h"

#include <QtEndian>
#include <QtTest>

namespace {

QByteArray le32(quint32 value) {
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray gainBody(const QByteArray& table) {
    return le32(BootFrames::GainWriteCommand) + table;
}

// The form the settings file keeps: "0x74, 0x66, ...".
QString storedGainText(const QByteArray& table) {
    QStringList values;
    for (const char c : table)
        values << QStringLiteral("0x%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
    return values.join(QStringLiteral(", "));
}

QString gainFrameHex(const QString& gainText) {
    return QString::fromLatin1(
        BootFrames::gainWriteFrame(GainTable::fromText(gainText)).toHex().toUpper());
}

QByteArray firstRunTable() {
    const QByteArray run = QByteArray::fromHex("74667460") + QByteArray(24, 0x74);
    return run + run + run;
}

// A table holding hex letters, its last two bytes chosen so that the frame CRC is `wanted`.
QByteArray tableWithCrc(quint16 wanted) {
    QByteArray table(GainTable::Size, Qt::Uninitialized);
    for (int i = 0; i < table.size(); ++i)
        table[i] = char(0xA0 + i * 7);
    for (int tail = 0; tail <= 0xFFFF; ++tail) {
        table[82] = char(tail >> 8);
        table[83] = char(tail);
        if (BootFrames::crc16CcittFalse(gainBody(table)) == wanted)
            return table;
    }
    return {};
}

void expectFailure(const std::function<void()>& action, const QString& fragment) {
    try {
        action();
        QFAIL("no Failure raised");
    } catch (const Failure& failure) {
        QVERIFY2(failure.text().contains(fragment), qPrintable(failure.text()));
    }
}

} // namespace

class TestBootFrames : public QObject {
    Q_OBJECT

private slots:
    void crcCheckValue();

    void fixedFrames_data();
    void fixedFrames();

    void speedTextComparedExactly_data();
    void speedTextComparedExactly();

    void hexToBytes_data();
    void hexToBytes();
    void malformedHexRefused_data();
    void malformedHexRefused();

    void gainFrame_data();
    void gainFrame();
    void gainTextSpellings_data();
    void gainTextSpellings();
    void malformedGainRefused_data();
    void malformedGainRefused();
};

void TestBootFrames::crcCheckValue() {
    QCOMPARE(BootFrames::crc16CcittFalse("123456789"), quint16(0x29B1));
    QCOMPARE(BootFrames::crc16CcittFalse({}), quint16(0xFFFF));
}

void TestBootFrames::fixedFrames_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QByteArray>("args");
    QTest::addColumn<QByteArray>("expected");

    const auto baud = [](const char* speed) {
        const auto parsed = UpgradeSpeeds::parse(QString::fromLatin1(speed));
        return parsed ? BootFrames::baudRateFrame(*parsed) : QByteArray();
    };
    QTest::newRow("flash-erase") << BootFrames::flashEraseFrame() << quint32(0x32) << QByteArray()
                                 << QByteArray::fromHex("21 06 00 41 45 32 00 00 00");
    QTest::newRow("gain-read") << BootFrames::gainReadFrame() << quint32(0x36) << le32(84)
                               << QByteArray::fromHex("21 0A 00 E3 48 36 00 00 00 54 00 00 00");
    QTest::newRow("MAC-read") << BootFrames::macReadFrame() << quint32(0x38) << QByteArray()
                              << QByteArray::fromHex("21 06 00 EA 2D 38 00 00 00");
    QTest::newRow("secure-boot-erase")
        << BootFrames::secureBootEraseFrame() << quint32(0x3F) << QByteArray()
        << QByteArray::fromHex("21 06 00 C7 7C 3F 00 00 00");
    QTest::newRow("2000000") << baud("2000000") << quint32(0x31) << le32(2000000)
                             << QByteArray::fromHex("21 0A 00 EF 2A 31 00 00 00 80 84 1E 00");
    QTest::newRow("1000000") << baud("1000000") << quint32(0x31) << le32(1000000)
                             << QByteArray::fromHex("21 0A 00 5E 3D 31 00 00 00 40 42 0F 00");
    QTest::newRow("921600") << baud("921600") << quint32(0x31) << le32(921600)
                            << QByteArray::fromHex("21 0A 00 5D 50 31 00 00 00 00 10 0E 00");
    QTest::newRow("460800, CRC high byte zero")
        << baud("460800") << quint32(0x31) << le32(460800)
        << QByteArray::fromHex("21 0A 00 07 00 31 00 00 00 00 08 07 00");
    QTest::newRow("115200") << baud("115200") << quint32(0x31) << le32(115200)
                            << QByteArray::fromHex("21 0A 00 97 4B 31 00 00 00 00 C2 01 00");
}

void TestBootFrames::fixedFrames() {
    QFETCH(QByteArray, frame);
    QFETCH(quint32, command);
    QFETCH(QByteArray, args);
    QFETCH(QByteArray, expected);
    QCOMPARE(BootFrames::buildFrame(command, args).toHex(' '), expected.toHex(' '));
    QCOMPARE(frame.toHex(' '), expected.toHex(' '));
}

void TestBootFrames::speedTextComparedExactly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed"); // 0: no frame

    for (const QString& supported : UpgradeSpeeds::supportedTexts())
        QTest::newRow(qPrintable(supported)) << supported << supported.toInt();
    QTest::newRow("leading zero") << "02000000" << 0;
    QTest::newRow("with unit") << "2000000 baud" << 0;
    QTest::newRow("leading space") << " 115200" << 0;
    QTest::newRow("unsupported") << "9600" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestBootFrames::speedTextComparedExactly() {
    QFETCH(QString, text);
    QFETCH(int, speed);
    const std::optional<UpgradeSpeed> parsed = UpgradeSpeeds::parse(text);
    QCOMPARE(parsed.has_value(), speed != 0);
    if (parsed)
        QCOMPARE(BootFrames::baudRateFrame(*parsed),
                 BootFrames::buildFrame(BootFrames::BaudRateCommand, le32(quint32(speed))));
}

void TestBootFrames::hexToBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("lower") << "215a00ff" << QByteArray::fromHex("215A00FF");
    QTest::newRow("upper") << "215A00FF" << QByteArray::fromHex("215A00FF");
    QTest::newRow("mixed") << "aBcD" << QByteArray::fromHex("ABCD");
}

void TestBootFrames::hexToBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(HexDigits::toBytes(text), bytes);
}

void TestBootFrames::malformedHexRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fragment");

    QTest::newRow("odd count") << "215"
                               << "odd number of digits (3)";
    QTest::newRow("not hex") << "2g"
                             << "'g'";
    QTest::newRow("separator") << "2 5A"
                               << "' '";
    QTest::newRow("prefix") << "0x21"
                            << "'x'";
    QTest::newRow("non-Latin digits") << QStringLiteral(u"\u0661\u0662") << "not a hex digit";
}

void TestBootFrames::malformedHexRefused() {
    QFETCH(QString, text);
    QFETCH(QString, fragment);
    expectFailure([&text] { HexDigits::toBytes(text); }, fragment);
}

void TestBootFrames::gainFrame_data() {
    QTest::addColumn<QString>("gainText");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<quint16>("crc");

    const QByteArray firstRun = firstRunTable();
    QTest::newRow("first-run table")
        << defaultGainText() << firstRun << BootFrames::crc16CcittFalse(gainBody(firstRun));
    for (const quint16 crc : {quint16(0x0ABC), quint16(0x00AB), quint16(0)}) {
        const QByteArray table = tableWithCrc(crc);
        QTest::addRow("CRC 0x%04x", crc) << storedGainText(table) << table << crc;
    }
}

// Four CRC digits whatever the value, so the table always starts at character 18.
void TestBootFrames::gainFrame() {
    QFETCH(QString, gainText);
    QFETCH(QByteArray, table);
    QFETCH(quint16, crc);
    QCOMPARE(table.size(), GainTable::Size);

    const QString hex = gainFrameHex(gainText);
    const QByteArray frame = QByteArray::fromHex(hex.toLatin1());
    QCOMPARE(hex.size(), 2 * 93);
    QCOMPARE(frame.size(), 93);
    QCOMPARE(frame.left(3), QByteArray::fromHex("215A00"));
    QCOMPARE(qFromLittleEndian<quint16>(frame.constData() + 3), crc);
    QCOMPARE(frame.mid(5, 4), QByteArray::fromHex("35000000"));
    QCOMPARE(frame.mid(9), table);
    QCOMPARE(hex.mid(18, 56), QString::fromLatin1(table.left(28).toHex().toUpper()));
}

void TestBootFrames::gainTextSpellings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");

    const QString stored = storedGainText(tableWithCrc(0x1234));
    QString noPrefix = stored;
    noPrefix.remove(QStringLiteral("0x"));
    QString upperDigits = stored.toUpper();
    upperDigits.replace(QStringLiteral("0X"), QStringLiteral("0x"));

    QTest::newRow("upper-case digits") << upperDigits << stored;
    QTest::newRow("upper-case prefix") << stored.toUpper() << stored;
    QTest::newRow("no spaces") << QString(stored).remove(QLatin1Char(' ')) << stored;
    QTest::newRow("no prefix") << noPrefix << stored;
    QTest::newRow("bare digits") << QString(noPrefix).remove(QStringLiteral(", ")) << stored;
}

void TestBootFrames::gainTextSpellings() {
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(gainFrameHex(text), gainFrameHex(stored));
}

void TestBootFrames::malformedGainRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fragment");

    const QString stored = defaultGainText();
    QTest::newRow("83 values") << stored.left(stored.lastIndexOf(QLatin1Char(','))) << "83 values";
    QTest::newRow("85 values") << stored + QStringLiteral(", 0x74") << "85 values";
    QTest::newRow("empty") << ""
                           << "0 values";
    QTest::newRow("half a value") << stored + QStringLiteral(", 0x7") << "85 values";
    QTest::newRow("not hex") << QString(stored).replace(0, 4, QStringLiteral("0x7g"))
                             << "'0x7g' is not a byte";
}

void TestBootFrames::malformedGainRefused() {
    QFETCH(QString, text);
    QFETCH(QString, fragment);
    expectFailure([&text] { gainFrameHex(text); }, fragment);
}

QTEST_GUILESS_MAIN(TestBootFrames)
#include "tst_bootframes.moc"
