// The typed values parsed where text enters: MAC replies, gain tables, upgrade speeds, the USB
// location of a port, port names.
#include "values/AdapterIdentity.h"
#include "values/Failure.h"
#include "values/FailureWords.h"
#include "values/GainTable.h"
#include "values/MacReply.h"
#include "values/PortName.h"
#include "values/UpgradeSpeed.h"

#include <QSet>
#include <QTest>

Q_DECLARE_METATYPE(Language)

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
    void portName_data();
    void portName();
    void failureWords_data();
    void failureWords();
    void passwordNeverShown_data();
    void passwordNeverShown();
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

void TestValues::portName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind"); // -1: refused
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("tcpPort");
    QTest::addColumn<QString>("shownOrError");
    const int device = int(PortName::Kind::Device);
    const int rfc2217 = int(PortName::Kind::Rfc2217);
    const int raw = int(PortName::Kind::RawSocket);
    QTest::newRow("device") << "/dev/ttyUSB0" << device << "" << 0 << "/dev/ttyUSB0";
    QTest::newRow("plain name") << "ttyUSB0" << device << "" << 0 << "ttyUSB0";
    QTest::newRow("rfc2217 by name") << "rfc2217://bench-pc.lab:4000" << rfc2217 << "bench-pc.lab"
                                     << 4000 << "rfc2217://bench-pc.lab:4000";
    QTest::newRow("socket by IPv4")
        << "socket://10.0.0.7:65535" << raw << "10.0.0.7" << 65535 << "socket://10.0.0.7:65535";
    QTest::newRow("IPv6 in brackets")
        << "rfc2217://[::1]:4001" << rfc2217 << "::1" << 4001 << "rfc2217://[::1]:4001";
    QTest::newRow("trailing slash") << "rfc2217://h:1/" << rfc2217 << "h" << 1 << "rfc2217://h:1";
    QTest::newRow("password never shown")
        << "rfc2217://jig:secret@h:2" << rfc2217 << "h" << 2 << "rfc2217://jig@h:2";
    QTest::newRow("no port") << "rfc2217://h" << -1 << "" << 0 << "no port";
    QTest::newRow("empty port") << "socket://h:" << -1 << "" << 0 << "no port";
    QTest::newRow("port 0") << "socket://h:0" << -1 << "" << 0 << "between 1 and 65535";
    QTest::newRow("port too big") << "socket://h:65536" << -1 << "" << 0 << "between 1 and 65535";
    QTest::newRow("port not a number") << "socket://h:40a" << -1 << "" << 0 << "not a number";
    QTest::newRow("signed port") << "socket://h:+40" << -1 << "" << 0 << "not a number";
    QTest::newRow("empty host") << "rfc2217://:4000" << -1 << "" << 0 << "no host";
    QTest::newRow("unknown scheme") << "telnet://h:23" << -1 << "" << 0 << "unknown scheme";
    QTest::newRow("empty scheme") << "://h:23" << -1 << "" << 0 << "unknown scheme";
    QTest::newRow("IPv6 without brackets") << "socket://::1:4000" << -1 << "" << 0 << "brackets";
    QTest::newRow("not IPv6 in brackets") << "socket://[h]:4000" << -1 << "" << 0 << "not an IPv6";
    QTest::newRow("a path after the port") << "socket://h:1/x" << -1 << "" << 0 << "HOST:PORT";
    QTest::newRow("blank in the host") << "socket://a b:1" << -1 << "" << 0 << "not a host";
}

void TestValues::portName() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, host);
    QFETCH(int, tcpPort);
    QFETCH(QString, shownOrError);
    if (kind < 0) {
        try {
            PortName::parse(text);
            QFAIL("accepted");
        } catch (const Failure& failure) {
            QVERIFY2(failure.text().contains(shownOrError), qPrintable(failure.text()));
            QVERIFY2(failure.text().contains(text), qPrintable(failure.text()));
        }
        return;
    }
    const PortName name = PortName::parse(text);
    QCOMPARE(int(name.kind()), kind);
    QCOMPARE(name.host(), host);
    QCOMPARE(int(name.tcpPort()), tcpPort);
    QCOMPARE(name.shown(), shownOrError);
}

void TestValues::failureWords_data() {
    QTest::addColumn<Language>("language");
    QTest::newRow("English") << Language::English;
    QTest::newRow("Chinese") << Language::Chinese;
}

// Every cause has words of its own in each language, found again from its stored code; a text
// that is no code (an older row's "failed at rom") is shown as it was kept.
void TestValues::failureWords() {
    QFETCH(Language, language);
    QSet<QString> seen;
    for (int value = int(FailureCause::RequestRefused); value <= int(FailureCause::Interrupted);
         ++value) {
        const auto cause = FailureCause(value);
        const QString words = FailureWords::of(cause, language);
        QVERIFY2(!words.isEmpty() && !seen.contains(words), qPrintable(words));
        seen.insert(words);
        QCOMPARE(FailureWords::ofCode(FailureCauses::code(cause), language), words);
    }
    QCOMPARE(FailureWords::ofCode(QStringLiteral("failed at rom"), language),
             QStringLiteral("failed at rom"));
    const QString timed = FailureWords::of(FailureCause::SyncTimeout, language, {60, {}});
    QVERIFY2(timed.contains(QLatin1String("60")), qPrintable(timed));
    const QString block = FailureWords::of(FailureCause::TransferRefused, language, {{}, 17});
    QVERIFY2(block.contains(QLatin1String("17")), qPrintable(block));
}

void TestValues::passwordNeverShown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");
    const QString pw = "S3cretPW";
    QTest::newRow("well-formed") << "rfc2217://bob:S3cretPW@127.0.0.1:4000" << pw
                                 << "rfc2217://bob@127.0.0.1:4000" << false;
    QTest::newRow("only a password") << "socket://:S3cretPW@h:1" << pw << "socket://@h:1" << false;
    QTest::newRow("port out of range") << "rfc2217://bob:S3cretPW@127.0.0.1:99999" << pw
                                       << "rfc2217://bob@127.0.0.1:99999" << true;
    QTest::newRow("unknown scheme") << "tcp://bob:S3cretPW@h:1" << pw << "tcp://bob@h:1" << true;
    QTest::newRow("missing port") << "rfc2217://bob:S3cretPW@h" << pw << "rfc2217://bob@h" << true;
    QTest::newRow("bad IPv6 address")
        << "rfc2217://bob:S3cretPW@[::g]:1" << pw << "rfc2217://bob@[::g]:1" << true;
    QTest::newRow("IPv6 without brackets")
        << "rfc2217://bob:S3cretPW@::1:1" << pw << "rfc2217://bob@::1:1" << true;
    QTest::newRow("a path after the port")
        << "rfc2217://bob:S3cretPW@h:1/x" << pw << "rfc2217://bob@h:1/x" << true;
    QTest::newRow("a slash in the password") << "rfc2217://bob:S3cret/PW@h:1"
                                             << "S3cret/PW"
                                             << "rfc2217://bob@h:1" << true;
    QTest::newRow("'@' and ':' in the password") << "socket://bob:S3c@r:et@h:70000"
                                                 << "S3c@r:et"
                                                 << "socket://bob@h:70000" << true;
    QTest::newRow("a device path as it is") << "/dev/ttyUSB0"
                                            << ""
                                            << "/dev/ttyUSB0" << false;
}

// Records and messages name a port given with a password without it, whatever else is wrong
// with the text.
void TestValues::passwordNeverShown() {
    QFETCH(QString, text);
    QFETCH(QString, password);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    QCOMPARE(PortName::shownName(text), shown);
    try {
        const PortName name = PortName::parse(text);
        QVERIFY(!refused);
        QCOMPARE(name.shown(), shown);
    } catch (const Failure& failure) {
        QVERIFY2(refused, qPrintable(failure.text()));
        QVERIFY2(failure.text().contains("'" + shown + "'"), qPrintable(failure.text()));
        QVERIFY2(password.isEmpty() || !failure.text().contains(password),
                 qPrintable(failure.text()));
    }
}

QTEST_GUILESS_MAIN(TestValues)
#include "tst_values.moc"
