// The typed values parsed where text enters: MAC replies, gain tables, upgrade speeds, the USB
// location of a port.
#include "Failure.h"
#include "values/AdapterIdentity.h"
#include "values/GainTable.h"
#include "values/MacReply.h"
#include "values/UpgradeSpeed.h"

#include <QTest>

class TestValues : public QObject {
    Q_OBJECT
private slots:
    void macReply_data();
    void macReply();
    void gainFromText_data();
    void gainFromText();
    void gainFromReply_data();
    void gainFromReply();
    void slowerSpeeds();
    void usbLocation_data();
    void usbLocation();
};

void TestValues::macReply_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("mac"); // empty: none
    QTest::addColumn<bool>("secureBoot");

    QTest::newRow("secure boot, dashes") << "MAC:28-6D-CD-01-02-03\n"
                                         << "286DCD010203" << true;
    QTest::newRow("secure boot, bare digits") << "MAC:286DCD0A0B0C"
                                              << "286DCD0A0B0C" << true;
    QTest::newRow("ROM, colons, lower case") << "ROM:28:6d:cd:01:02:03\r\n"
                                             << "286DCD010203" << false;
    QTest::newRow("address alone") << "28:6d:cd:01:02:03"
                                   << "286DCD010203" << false;
    QTest::newRow("no reply") << ""
                              << "" << false;
    QTest::newRow("label without address") << "MAC:"
                                           << "" << true;
    QTest::newRow("five pairs") << "MAC:28-6D-CD-01-02"
                                << "" << true;
    QTest::newRow("seven pairs") << "MAC:28-6D-CD-01-02-03-04"
                                 << "" << true;
    QTest::newRow("not hex") << "MAC:28-6D-CD-01-02-0G"
                             << "" << true;
}

void TestValues::macReply() {
    QFETCH(QString, line);
    QFETCH(QString, mac);
    QFETCH(bool, secureBoot);
    const MacReply reply = MacReply::parse(line);
    QCOMPARE(reply.received, line);
    QCOMPARE(reply.line, line.trimmed());
    QCOMPARE(reply.mac.value_or(QString()), mac);
    QCOMPARE(reply.stage() == ChipStage::SecureBoot, secureBoot);
}

void TestValues::gainFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: accepted

    const QString stored = defaultGainText();
    QTest::newRow("as the settings keep it") << stored << "";
    QTest::newRow("upper-case prefix") << stored.toUpper() << "";
    QTest::newRow("bare digits") << QString(stored).remove(", ").remove("0x") << "";
    QTest::newRow("83 values") << stored.left(stored.lastIndexOf(',')) << "83 values";
    QTest::newRow("85 values") << stored + ", 0x74"
                               << "85 values";
    QTest::newRow("empty") << ""
                           << "0 values";
    QTest::newRow("half a value") << stored + ", 0x7"
                                  << "85 values";
    // Counted as digits, these once came to 84 bytes.
    QTest::newRow("85 values, two of one digit")
        << QString(stored).replace(0, 10, "0x7, 0x4, 0x66") << "85 values";
    QTest::newRow("value of three digits")
        << QString(stored).replace(0, 10, "0x746, 0x6") << "value '0x746' is not a byte";
    QTest::newRow("lost separator") << QString(stored).replace(0, 10, "0x740x66") + ", 0x74"
                                    << "value '0x740x66' is not a byte";
    QTest::newRow("bare digits, one short")
        << QString(stored).remove(", ").remove("0x").left(166) << "83 bytes";
    QTest::newRow("not hex") << QString(stored).replace(0, 4, "0x7g")
                             << "value '0x7g' is not a byte";
    QTest::newRow("bare digits, not hex")
        << QString(stored).remove(", ").remove("0x").replace(0, 2, "7g") << "not a hex digit";
}

void TestValues::gainFromText() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    try {
        const GainTable table = GainTable::fromText(text);
        QVERIFY2(error.isEmpty(), "accepted a malformed table");
        QCOMPARE(table.bytes().size(), GainTable::Size);
        QCOMPARE(table.text(), defaultGainText());
        QCOMPARE(GainTable::fromText(table.text()), table);
    } catch (const Failure& failure) {
        QVERIFY2(!error.isEmpty(), qPrintable(failure.text()));
        QVERIFY2(failure.text().contains(error), qPrintable(failure.text()));
    }
}

void TestValues::gainFromReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("table");

    const QString hex = GainTable::defaults().hex();
    QTest::newRow("chip's reply") << "G:" + hex + "\n" << true;
    QTest::newRow("lower case") << "G:" + hex.toLower() << true;
    QTest::newRow("no reply") << "" << false;
    QTest::newRow("one byte short") << "G:" + hex.left(166) << false;
    QTest::newRow("not hex") << "G:" + hex.left(166) + "ZZ" << false;
}

void TestValues::gainFromReply() {
    QFETCH(QString, reply);
    QFETCH(bool, table);
    const std::optional<GainTable> parsed = GainTable::fromReply(reply);
    QCOMPARE(parsed.has_value(), table);
    if (parsed) {
        QCOMPARE(*parsed, GainTable::defaults());
        QCOMPARE(parsed->shownInLog(), GainTable::shownInLog(reply.toUpper()));
    }
}

// The speeds, fastest first, down to 115200 and no further.
void TestValues::slowerSpeeds() {
    QStringList walked;
    for (std::optional speed = UpgradeSpeeds::parse("2000000"); speed;
         speed = UpgradeSpeeds::slower(*speed))
        walked << UpgradeSpeeds::text(*speed);
    QCOMPARE(walked, UpgradeSpeeds::supportedTexts());
    QCOMPARE(walked.constLast(), QString("115200"));
}

void TestValues::usbLocation_data() {
    QTest::addColumn<QString>("devicePath");
    QTest::addColumn<QString>("location"); // empty: none
    const QString hub = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/";
    QTest::newRow("ttyUSB behind a hub") << hub + "1-1.4/1-1.4:1.0/ttyUSB0"
                                         << "1-1.4";
    QTest::newRow("ttyACM, its interface") << hub + "1-1.4/1-1.4.2/1-1.4.2:1.0"
                                           << "1-1.4.2";
    QTest::newRow("root port, second interface")
        << "/sys/devices/pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.1/ttyUSB1"
        << "3-2";
    QTest::newRow("on-board UART") << "/sys/devices/pnp0/00:00/00:00:0/00:00:0.0"
                                   << "";
    QTest::newRow("pseudo-terminal: no device") << ""
                                                << "";
}

void TestValues::usbLocation() {
    QFETCH(QString, devicePath);
    QFETCH(QString, location);
    const auto found = AdapterIdentity::usbLocationIn(devicePath);
    QCOMPARE(found.value_or(QString()), location);
    QCOMPARE(found.has_value(), !location.isEmpty());
}

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
