#include "ChipSim.h"
#include "ReferenceCrc.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

constexpr char SOH = 0x01;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char ESC = 0x1B;

constexpr auto kWait = 5s;

// Reads until `done` holds for what arrived, or the time is up; never more than `limit` bytes.
template <typename Done>
QByteArray readUntil(QSerialPort& port, Done done, qsizetype limit = 1 << 20) {
    QByteArray got;
    const QDeadlineTimer deadline(kWait);
    while (!done(got) && !deadline.hasExpired()) {
        if (port.bytesAvailable() == 0)
            port.waitForReadyRead(int(deadline.remainingTime()));
        got += port.read(limit - got.size());
    }
    return got;
}

QByteArray readBytes(QSerialPort& port, qsizetype count) {
    return readUntil(
        port, [count](const QByteArray& got) { return got.size() >= count; }, count);
}

QByteArray readThrough(QSerialPort& port, const QByteArray& text) {
    return readUntil(port, [&text](const QByteArray& got) { return got.contains(text); });
}

void send(QSerialPort& port, const QByteArray& bytes) {
    port.write(bytes);
    QVERIFY(port.waitForBytesWritten(int(std::chrono::milliseconds(kWait).count())));
}

QByteArray block128(quint8 sequence, const QByteArray& payload) {
    const QByteArray data = payload + QByteArray(128 - payload.size(), 0x1A);
    const quint16 crc = referenceCrcXmodem(data);
    return QByteArray(1, SOH) + char(sequence) + char(255 - sequence) + data + char(crc >> 8) +
           char(crc & 0xFF);
}

// A good 2,000,000 baud frame as the tool sends it.
const QByteArray kBaudFrame = QByteArray::fromHex("210a00ef2a3100000080841e00");

} // namespace

// Smoke test of the simulated chip over a real pseudo-terminal, the host played by
// QSerialPort: the download tests exercise it in depth.
class TestChipSim : public QObject {
    Q_OBJECT

private slots:
    void readyStream_data();
    void readyStream();
    void frames_data();
    void frames();
    void blockAnswer_data();
    void blockAnswer();
    void oneBlockTransfer();
    void bootloaderEntry_data();
    void bootloaderEntry();

private:
    // Starts the simulator with `arguments` and opens its port.
    bool startChip(ChipSim& sim, QSerialPort& port, const QStringList& arguments);
};

bool TestChipSim::startChip(ChipSim& sim, QSerialPort& port, const QStringList& arguments) {
    if (!sim.start(arguments + QStringList{"--ready-interval", "20"})) {
        qWarning() << sim.errorString();
        return false;
    }
    port.setPortName(sim.portName());
    if (!port.open(QIODevice::ReadWrite)) {
        qWarning() << "cannot open" << sim.portName() << port.errorString();
        return false;
    }
    return sim.waitForEvent("host open", kWait);
}

void TestChipSim::readyStream_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected"); // a stretch the first 24 bytes must contain

    QTest::newRow("crc") << QStringList{} << QByteArray("CCCCCCCCCCCCCCCCCCCCCCCC");
    QTest::newRow("checksum") << QStringList{"--checksum"}
                              << QByteArray("CCCC\x15"
                                            "CCCC\x15");
    QTest::newRow("can") << QStringList{"--can-at-start"}
                         << QByteArray("CCCC") + CAN + CAN + "CCCC";
    QTest::newRow("p-chars") << QStringList{"--p-chars"} << QByteArray("CCCPCCCPCCCPCCCCCCCC");
}

void TestChipSim::readyStream() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expected);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, arguments + QStringList{"--bootloader"}));
    const QByteArray got = readBytes(port, 24);
    QVERIFY2(got.contains(expected), got.toHex().constData());
}

void TestChipSim::frames_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("baud") << kBaudFrame << QStringLiteral("baud 2000000") << QByteArray();
    QByteArray badCrc = kBaudFrame;
    badCrc[3] = char(badCrc[3] ^ 0x01);
    QTest::newRow("bad crc") << badCrc << QString("bad-frame crc " + badCrc.toHex())
                             << QByteArray();
    // A length field below the least a frame can have.
    QTest::newRow("bad length") << QByteArray::fromHex("210500") + kBaudFrame.mid(3)
                                << QStringLiteral("bad-frame length 210500") << QByteArray();
    QTest::newRow("mac") << QByteArray::fromHex("210600ea2d38000000") << QStringLiteral("mac")
                         << QByteArray("MAC:28-6D-CD-01-02-03\n");
}

void TestChipSim::frames() {
    QFETCH(QByteArray, frame);
    QFETCH(QString, event);
    QFETCH(QByteArray, reply);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader", "--silent"}));
    send(port, frame);
    QVERIFY2(sim.waitForEvent(event, kWait), qPrintable(sim.events().join('\n')));
    if (!reply.isEmpty())
        QCOMPARE(readBytes(port, reply.size()), reply);
}

void TestChipSim::blockAnswer_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<char>("answer");
    QTest::addColumn<QString>("event");

    const QByteArray good = block128(1, "first");
    QTest::newRow("good") << good << ACK << QStringLiteral("block 1");
    QByteArray badCrc = good;
    badCrc[10] = char(badCrc[10] ^ 0x40);
    QTest::newRow("bad crc") << badCrc << NAK << QStringLiteral("nak 1 crc");
    QByteArray badComplement = good;
    badComplement[2] = char(0);
    QTest::newRow("bad complement") << badComplement << NAK << QStringLiteral("nak 1 header");
    QTest::newRow("skipped sequence")
        << block128(2, "second") << NAK << QStringLiteral("nak 1 sequence");
}

void TestChipSim::blockAnswer() {
    QFETCH(QByteArray, block);
    QFETCH(char, answer);
    QFETCH(QString, event);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader"}));
    readThrough(port, "C");
    send(port, block);
    QVERIFY2(sim.waitForEvent(event, kWait), qPrintable(sim.events().join('\n')));
    QCOMPARE(readBytes(port, 1), QByteArray(1, answer));
}

void TestChipSim::oneBlockTransfer() {
    QTemporaryDir dir;
    const QString imagePath = dir.filePath("image.bin");
    const QByteArray image = "W800 firmware, one short block";
    const QByteArray sha = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader", "--image-out", imagePath}));
    readThrough(port, "C");
    send(port, block128(1, image));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    send(port, QByteArray(1, EOT));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));

    const QString summary = QStringLiteral("image %1 bytes sha256 %2").arg(image.size()).arg(sha);
    QVERIFY2(sim.waitForEvent(summary, kWait), qPrintable(sim.events().join('\n')));
    const QByteArray banner =
        "image received: " + QByteArray::number(image.size()) + " bytes, sha256 " + sha + "\r\n";
    QVERIFY(readThrough(port, banner).contains(banner));
    QFile written(imagePath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), image);
}

void TestChipSim::bootloaderEntry_data() {
    QTest::addColumn<bool>("byReopen");

    QTest::newRow("three ESC") << false;
    QTest::newRow("port closed and reopened") << true;
}

void TestChipSim::bootloaderEntry() {
    QFETCH(bool, byReopen);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--console-interval", "20", "--boot-on-reopen"}));
    const QRegularExpression chineseLine(QStringLiteral("W800 模拟芯片 tick \\d+\r\n"));
    const QByteArray console = readUntil(port, [&chineseLine](const QByteArray& got) {
        return chineseLine.match(QString::fromUtf8(got)).hasMatch();
    });
    QVERIFY2(chineseLine.match(QString::fromUtf8(console)).hasMatch(), console.toHex().constData());

    if (byReopen) {
        port.close();
        QVERIFY(port.open(QIODevice::ReadWrite));
    } else {
        send(port, QByteArray(3, ESC));
    }
    QVERIFY2(sim.waitForEvent("mode bootloader", kWait), qPrintable(sim.events().join('\n')));
    QVERIFY(readThrough(port, "CC").contains("CC"));
}

QTEST_GUILESS_MAIN(TestChipSim)
#include "tst_chipsim.moc"
