/*
 * The tests run the simulator with command-line options and play the host by hand, sending raw
 * frames and XMODEM blocks built by the helpers here. They check the chip from two sides: the
 * bytes that come back on the port, and the event lines awaited with waitForEvent(). startChip()
 * has to succeed before anything is sent, as it opens the port and waits until the chip has seen
 * the host. Reads go through readUntil(), which gives up at a deadline and returns what it has, so
 * the caller compares the result. Options that silence or slow the chip's own output are there to
 * make exact comparisons possible.
 */
#include "ChipSim.h"
#include "ReferenceCrc.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr char SOH = 0x01;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char ESC = 0x1B;

// An upper bound, not a delay: a wait ends as soon as its condition holds, so the full time is
// spent only where nothing comes.
constexpr auto kWait = 5s;

// Reads until `done` holds for what arrived, or the time is up; never more than `limit` bytes.
template <typename Done>
QByteArray readUntil(QSerialPort& port, Done done, qsizetype limit = 1 << 20,
                     std::chrono::milliseconds wait = kWait) {
    // On a timeout the result is short, or empty, with no other sign. The limit has to be large
    // enough for done() to hold, or the loop runs on to the deadline.
    QByteArray got;
    const QDeadlineTimer deadline(wait);
    while (!done(got) && !deadline.hasExpired()) {
        if (port.bytesAvailable() == 0)
            port.waitForReadyRead(int(deadline.remainingTime()));
        // Bytes beyond the limit stay in the port for the next read.
        got += port.read(limit - got.size());
    }
    return got;
}

// Takes exactly count bytes, or fewer on a timeout. What follows them is left in the port, so
// successive calls can check a reply piece by piece.
QByteArray readBytes(QSerialPort& port, qsizetype count) {
    return readUntil(
        port, [count](const QByteArray& got) { return got.size() >= count; }, count);
}

// Unlike readBytes() this also takes whatever arrived along with the text, so the result can go on
// after it.
QByteArray readThrough(QSerialPort& port, const QByteArray& text) {
    return readUntil(port, [&text](const QByteArray& got) { return got.contains(text); });
}

void send(QSerialPort& port, const QByteArray& bytes) {
    port.write(bytes);
    // A failed QVERIFY here marks the test as failed but returns from this helper only; the caller
    // runs on.
    QVERIFY(port.waitForBytesWritten(int(std::chrono::milliseconds(kWait).count())));
}

// Builds start byte, sequence, its complement, 128 data bytes and the check: 133 bytes with a CRC,
// 132 with a checksum. For sequence 1 the complement is 254. The payload may have at most 128
// bytes; the rest is filled with 0x1A.
QByteArray block128(quint8 sequence, const QByteArray& payload, bool checksum = false) {
    const QByteArray data = payload + QByteArray(128 - payload.size(), 0x1A);
    QByteArray check;
    if (checksum) {
        quint8 sum = 0;
        for (const char c : data)
            sum = quint8(sum + quint8(c));
        check = QByteArray(1, char(sum));
    } else {
        // In a block the CRC goes high byte first, the reverse of the order in gainWriteFrame().
        const quint16 crc = referenceCrcXmodem(data);
        check = QByteArray(1, char(crc >> 8)) + char(crc & 0xFF);
    }
    return QByteArray(1, SOH) + char(sequence) + char(255 - sequence) + data + check;
}

// What a bit error rate of 1 makes of the bytes; applied twice it gives them back.
QByteArray inverted(const QByteArray& bytes) {
    QByteArray out = bytes;
    for (char& c : out)
        c = char(~c);
    return out;
}

// Compares position by position, so both arrays must have the same length; one lost byte would
// shift all that follow.
int differingBits(const QByteArray& a, const QByteArray& b) {
    int bits = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        bits += qPopulationCount(quint8(a.at(i) ^ b.at(i)));
    return bits;
}

// Whether `part` is `whole` with some bytes left out.
bool isSubsequence(const QByteArray& part, const QByteArray& whole) {
    // Taking the first match each time is enough, since it leaves the most of `whole` for the
    // rest. For AC in ABC, A matches, B is passed over, C matches, and `at` ends at 2. An empty
    // part always fits.
    qsizetype at = 0;
    for (const char c : whole) {
        if (at < part.size() && part.at(at) == c)
            ++at;
    }
    return at == part.size();
}

// Waits for the chip's event, flooding ESC meanwhile when `escapes`, as a reset sync does.
bool awaitEvent(ChipSim& sim, QSerialPort& port, const QString& event, bool escapes) {
    if (!escapes)
        return sim.waitForEvent(event, kWait);
    // The chip listens for ESC only during a short window after its restart, and the host cannot
    // know when that opens, so it sends three at a time until the event shows up.
    const QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        port.write(QByteArray(3, ESC));
        port.waitForBytesWritten(100);
        // The short wait also sets the pace of the flood.
        if (sim.waitForEvent(event, 20ms))
            return true;
    }
    return false;
}

// Reads until `count` ready bytes came, or `wait` is up.
QByteArray readReady(QSerialPort& port, int count, std::chrono::milliseconds wait = kWait) {
    // Counts the letter C anywhere in the input, so it suits stretches without text: the C in a
    // MAC: reply would count as well.
    return readUntil(
        port, [count](const QByteArray& got) { return got.count('C') >= count; }, 1 << 20, wait);
}

// Frames as the tool sends them.
const QByteArray kBaudFrame = QByteArray::fromHex("210a00ef2a3100000080841e00"); // 2,000,000
const QByteArray kMacFrame = QByteArray::fromHex("210600ea2d38000000");
const QByteArray kGainReadFrame = QByteArray::fromHex("210a00e3483600000054000000");
const QByteArray kFlashEraseFrame = QByteArray::fromHex("210600414532000000");
const QByteArray kSecbootEraseFrame = QByteArray::fromHex("210600c77c3f000000");

const QByteArray kSoftReset = "at+z\n";
const QByteArray kEscapes(3, ESC);
// The first line the firmware prints when it boots, compared to the byte.
const QByteArray kBanner = "W800 simulated firmware 1.0.0 booted\r\n";

// Expects the 84 bytes of a gain table. The length field 0x5a is 90: two bytes of CRC, four of
// command and the 84 of the table, with its low byte first.
QByteArray gainWriteFrame(const QByteArray& table) {
    const QByteArray body = QByteArray::fromHex("35000000") + table;
    // This CRC covers command and table and starts from 0xFFFF, while block128() uses the
    // function's default start.
    const quint16 crc = referenceCrcXmodem(body, 0xFFFF);
    // The CRC goes low byte first, which puts it at offsets 3 and 4 of the frame.
    return QByteArray::fromHex("215a00") + char(crc & 0xFF) + char(crc >> 8) + body;
}

// The reply to a gain read: two characters, the table in hex, a line feed.
QByteArray gainReply(const QByteArray& table) {
    return "G:" + table.toHex().toUpper() + "\n";
}

// The table the chip holds before any write: three equal runs of 4 + 24 = 28 bytes, 84 in all.
QByteArray defaultGain() {
    const QByteArray run = QByteArray::fromHex("74667460") + QByteArray(24, 0x74);
    return run + run + run;
}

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
    void headerLost();
    void bootloaderEntry_data();
    void bootloaderEntry();
    void restart_data();
    void restart();
    void gainWriteThenRead();
    void erase_data();
    void erase();
    void eraseNeverEnds();
    void vanishDuringErase();
    void atCommands_data();
    void atCommands();
    void bootAfterTransfer();
    void lineDamage_data();
    void lineDamage();
    void otherSeedOtherDamage();
    void bothDirections_data();
    void bothDirections();
    void answerJitter();
    void tooFast_data();
    void tooFast();
    void xmodemOnly_data();
    void xmodemOnly();
    void badOption_data();
    void badOption();

private:
    // Starts the simulator with `arguments` and opens its port.
    bool startChip(ChipSim& sim, QSerialPort& port, const QStringList& arguments);
    // The console flood of kFloodBytes as it arrives over a line with `arguments`; nothing
    // when the simulator did not start or finish its flood.
    std::optional<QByteArray> floodThrough(const QStringList& arguments);
};

namespace {
// Both the amount asked of the chip and the size a clean line must deliver.
constexpr qint64 kFloodBytes = 20000;
} // namespace

std::optional<QByteArray> TestChipSim::floodThrough(const QStringList& arguments) {
    ChipSim sim;
    QSerialPort port;
    if (!startChip(sim, port,
                   arguments + QStringList{"--console-flood", QString::number(kFloodBytes)}))
        return std::nullopt;
    // Read as it comes, or the terminal fills up; once the flood has left the chip, what
    // passed is all in the terminal: read until it runs dry.
    QByteArray got;
    // Set once the chip has reported the end of its flood. Silence before that may be just a
    // pause; silence after it means that the terminal is empty.
    bool sent = false;
    const QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        if (port.waitForReadyRead(50))
            got += port.readAll();
        else if (sent)
            return got + port.readAll();
        // The event gets a short wait so that reading soon resumes, and is no longer asked for
        // once seen.
        sent = sent || sim.waitForEvent("flood done", 10ms);
    }
    return std::nullopt;
}

// False means that the simulator did not start, the port did not open, or the chip did not notice
// the host in time. The test should stop then, so calls stand in a QVERIFY or an if.
bool TestChipSim::startChip(ChipSim& sim, QSerialPort& port, const QStringList& arguments) {
    // A short ready interval keeps the tests quick; those that need a quiet line add --silent.
    if (!sim.start(arguments + QStringList{"--ready-interval", "20"}))
        return false;
    port.setPortName(sim.portName());
    if (!port.open(QIODevice::ReadWrite)) {
        qWarning() << "cannot open" << sim.portName() << port.errorString();
        return false;
    }
    // Opening the port is not enough: the chip has to have seen it before the test sends or counts
    // anything.
    return sim.waitForEvent("host open", kWait);
}

void TestChipSim::readyStream_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expected"); // a stretch the first 24 bytes must contain

    QTest::newRow("crc") << QStringList{} << QByteArray("CCCCCCCCCCCCCCCCCCCCCCCC");
    // The literal is split after \x15 because a hex escape takes in all hex digits that follow,
    // and C is one. The pattern repeats after 5 bytes, so 24 bytes hold its 10 wherever reading
    // begins.
    QTest::newRow("checksum") << QStringList{"--checksum"}
                              << QByteArray("CCCC\x15"
                                            "CCCC\x15");
    // The two CAN bytes stand between runs of ready bytes, which must go on after them.
    QTest::newRow("can") << QStringList{"--can-at-start"}
                         << QByteArray("CCCC") + CAN + CAN + "CCCC";
    // A P follows three C, three times over, and after that the stream is plain C.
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
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("baud") << QStringList{} << kBaudFrame << QStringLiteral("baud 2000000")
                          << QByteArray();
    // Just a CRC byte is changed and the body stays good, so the CRC check alone can refuse the
    // frame. The event quotes the whole frame.
    QByteArray badCrc = kBaudFrame;
    badCrc[3] = char(badCrc[3] ^ 0x01);
    QTest::newRow("bad crc") << QStringList{} << badCrc
                             << QString("bad-frame crc " + badCrc.toHex()) << QByteArray();
    // A length field below the least a frame can have.
    QTest::newRow("bad length") << QStringList{}
                                << QByteArray::fromHex("210500") + kBaudFrame.mid(3)
                                << QStringLiteral("bad-frame length 210500") << QByteArray();
    // The prefix of the reply tells the stage: MAC: here, ROM: in the row below, with the same
    // address after it.
    QTest::newRow("mac, secure-boot stage") << QStringList{} << kMacFrame << QStringLiteral("mac")
                                            << QByteArray("MAC:28-6D-CD-01-02-03\n");
    QTest::newRow("mac, rom stage")
        << QStringList{"--rom-stage"} << kMacFrame << QStringLiteral("mac")
        << QByteArray("ROM:28-6D-CD-01-02-03\n");
    // The gain reply must be the first thing on the line: the MAC read left nothing before it.
    QTest::newRow("mac unanswered") << QStringList{"--no-mac-reply"} << kMacFrame + kGainReadFrame
                                    << QStringLiteral("mac") << gainReply(defaultGain());
    QTest::newRow("gain read") << QStringList{} << kGainReadFrame << QStringLiteral("gain-read")
                               << gainReply(defaultGain());
}

void TestChipSim::frames() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);
    QFETCH(QString, event);
    QFETCH(QByteArray, reply);
    ChipSim sim;
    QSerialPort port;
    // Without --silent, ready bytes would land in front of the reply and spoil the exact
    // comparison.
    QVERIFY(startChip(sim, port, arguments + QStringList{"--bootloader", "--silent"}));
    send(port, frame);
    QVERIFY2(sim.waitForEvent(event, kWait), qPrintable(sim.events().join('\n')));
    // Rows with an empty reply are judged by the event alone.
    if (!reply.isEmpty())
        QCOMPARE(readBytes(port, reply.size()), reply);
}

void TestChipSim::blockAnswer_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<char>("answer");
    QTest::addColumn<QString>("event");

    const QByteArray good = block128(1, "first");
    QTest::newRow("good") << good << ACK << QStringLiteral("block 1");
    // Offset 10 lies in the data, which starts at offset 3, so the CRC sent no longer fits it.
    QByteArray badCrc = good;
    badCrc[10] = char(badCrc[10] ^ 0x40);
    QTest::newRow("bad crc") << badCrc << NAK << QStringLiteral("nak 1 crc");
    // The complement of sequence 1 is 254; with 0 the header contradicts itself and is refused
    // before the data counts.
    QByteArray badComplement = good;
    badComplement[2] = char(0);
    // The number in a nak event is the block the chip waits for: block 2 arrives here and the
    // event says 1.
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
    // The receiver opens an XMODEM transfer, so the host holds its block until it has seen a ready
    // byte.
    readThrough(port, "C");
    send(port, block);
    QVERIFY2(sim.waitForEvent(event, kWait), qPrintable(sim.events().join('\n')));
    QCOMPARE(readBytes(port, 1), QByteArray(1, answer));
}

void TestChipSim::oneBlockTransfer() {
    QTemporaryDir dir;
    const QString imagePath = dir.filePath("image.bin");
    // 30 bytes, so 98 of padding go over the line with them. The size, the hash and the file
    // checked below must all be without that padding.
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
    // The same facts as in the event, this time as the chip prints them on the line after the
    // transfer.
    const QByteArray banner =
        "image received: " + QByteArray::number(image.size()) + " bytes, sha256 " + sha + "\r\n";
    QVERIFY(readThrough(port, banner).contains(banner));
    QFile written(imagePath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), image);

    // A host that missed the ACK sends its EOT again and must hear it again.
    send(port, QByteArray(1, EOT));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    QVERIFY(sim.waitForEvent("repeat eot", kWait));
}

// The line lost a block's header: the rest is ignored until the line is quiet, and an EOT in
// its data is no end of the transfer.
void TestChipSim::headerLost() {
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader"}));
    readThrough(port, "C");
    send(port, block128(1, "first"));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    // The data holds 0x04, the value of EOT. A chip that read the headless rest byte by byte as
    // commands would end the transfer there.
    const QByteArray second = block128(2, "x\x04y");
    // Leaves out start byte, sequence and complement, so 130 of the 133 bytes are sent.
    send(port, second.mid(3));
    QCOMPARE(readBytes(port, 1), QByteArray(1, NAK));
    QVERIFY2(sim.waitForEvent("nak 2 timeout", kWait), qPrintable(sim.events().join('\n')));
    // The whole block is sent again and accepted as block 2: the damaged try did not move the
    // sequence on.
    send(port, second);
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    QVERIFY2(sim.waitForEvent("block 2", kWait), qPrintable(sim.events().join('\n')));
    // An image event would mean that the EOT inside the data had ended the transfer.
    QVERIFY(sim.events().filter(QRegularExpression("^image ")).isEmpty());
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
    // The Chinese words are several bytes per character in UTF-8, so this also shows that the line
    // carries bytes above 0x7F unchanged.
    const QRegularExpression chineseLine(QStringLiteral("W800 模拟芯片 tick \\d+\r\n"));
    // All the input so far is decoded anew each time, so a character cut at the end of one read is
    // whole after the next.
    const QByteArray console = readUntil(port, [&chineseLine](const QByteArray& got) {
        return chineseLine.match(QString::fromUtf8(got)).hasMatch();
    });
    QVERIFY2(chineseLine.match(QString::fromUtf8(console)).hasMatch(), console.toHex().constData());

    if (byReopen) {
        // Closing and opening again is the trigger here, with no ESC sent; --boot-on-reopen makes
        // the chip take it for one.
        port.close();
        QVERIFY(port.open(QIODevice::ReadWrite));
    } else {
        send(port, QByteArray(3, ESC));
    }
    QVERIFY2(sim.waitForEvent("mode bootloader", kWait), qPrintable(sim.events().join('\n')));
    QVERIFY(readThrough(port, "CC").contains("CC"));
}

void TestChipSim::restart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("sendEsc");
    QTest::addColumn<bool>("bootloader"); // else the firmware boots again

    QTest::newRow("ESC in the window") << QStringList{} << true << true;
    QTest::newRow("no ESC") << QStringList{} << false << false;
    QTest::newRow("ESC ignored") << QStringList{"--ignore-esc"} << true << false;
}

// The host's reset sync: the soft reset bytes, then ESC bytes that go on for a while.
void TestChipSim::restart() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, sendEsc);
    QFETCH(bool, bootloader);
    ChipSim sim;
    QSerialPort port;
    // The long interval keeps the periodic console lines away from the comparison with the banner.
    QVERIFY(startChip(sim, port, arguments + QStringList{"--console-interval", "100000"}));
    // The soft reset counts anywhere in the input, not only at the start of a line.
    send(port, "AT" + kSoftReset + (sendEsc ? kEscapes : QByteArray()));
    QVERIFY2(sim.waitForEvent("restart soft", kWait), qPrintable(sim.events().join('\n')));
    // The prefix fits both modes, so a chip that took the wrong one fails in the comparison below,
    // which shows the mode, and not in a timeout.
    QVERIFY2(sim.waitForEvent("mode ", kWait), qPrintable(sim.events().join('\n')));
    // The list may hold an earlier mode, so the latest counts.
    const QString mode = sim.events().filter(QRegularExpression("^mode ")).constLast();

    if (!bootloader) {
        QCOMPARE(mode, QStringLiteral("mode console"));
        const QByteArray console = readThrough(port, kBanner);
        QCOMPARE(console, kBanner); // no answer to the half line before the reset either
        return;
    }
    QCOMPARE(mode, QStringLiteral("mode bootloader"));
    // Ready bytes show that the bootloader is running before it is sent frames.
    QVERIFY(readReady(port, 2).count('C') >= 2);
    // The flood goes on in the bootloader, around and between frames.
    send(port, kEscapes + kMacFrame + kEscapes);
    QVERIFY2(sim.waitForEvent("mac", kWait), qPrintable(sim.events().join('\n')));
    QVERIFY(readThrough(port, "\n").contains("MAC:"));
    send(port, kEscapes + kGainReadFrame + kEscapes);
    QVERIFY2(sim.waitForEvent("gain-read", kWait), qPrintable(sim.events().join('\n')));
    // One entry, and no frame spoilt by the ESC bytes.
    QCOMPARE(sim.events().filter(QRegularExpression("^bad-frame|^esc")), QStringList{"esc"});
}

void TestChipSim::gainWriteThenRead() {
    QByteArray table;
    // The values run from 0x80 to 0xD3, all different, so a shifted or swapped byte would show.
    for (int i = 0; i < 84; ++i)
        table += char(0x80 + i);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader", "--silent"}));
    send(port, gainWriteFrame(table));
    // The event gives the table in lower-case hex, the reply in upper case.
    QVERIFY2(sim.waitForEvent("gain-write " + table.toHex(), kWait),
             qPrintable(sim.events().join('\n')));
    send(port, kGainReadFrame);
    const QByteArray reply = gainReply(table);
    // Checks the test's own expectation: two characters, two hex digits for each of the 84 bytes,
    // and the line feed.
    QCOMPARE(reply.size(), 2 + 168 + 1);
    QCOMPARE(readBytes(port, reply.size()), reply);
}

void TestChipSim::erase_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("macAfter"); // how the MAC reply begins after the erase

    QTest::newRow("flash") << QStringList{} << kFlashEraseFrame << QByteArray("MAC:");
    // Erasing the secure boot code leaves the chip in its ROM stage, and the next MAC reply shows
    // it.
    QTest::newRow("secure boot") << QStringList{} << kSecbootEraseFrame << QByteArray("ROM:");
    // The failed erase still ends and sends its ready byte; only the unchanged MAC: prefix gives
    // it away.
    QTest::newRow("secure boot, failing")
        << QStringList{"--secboot-erase-fails"} << kSecbootEraseFrame << QByteArray("MAC:");
}

void TestChipSim::erase() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, macAfter);
    // The same time as the 0.3 seconds in the options below; the two must change together.
    constexpr qint64 kEraseMs = 300;
    ChipSim sim;
    QSerialPort port;
    QVERIFY(
        startChip(sim, port, arguments + QStringList{"--bootloader", "--erase-seconds", "0.3"}));
    QVERIFY(readReady(port, 1).contains('C'));
    QElapsedTimer sent;
    // Started before the frame is sent, so the time measured covers the whole erase and cannot
    // fall short of it.
    sent.start();
    send(port, frame);
    // At most one ready byte was on its way before the erase began: the second is its end.
    QCOMPARE(readReady(port, 2).count('C'), 2);
    QVERIFY2(sent.elapsed() >= kEraseMs, qPrintable(QString::number(sent.elapsed())));
    QVERIFY2(sim.waitForEvent("erase done", kWait), qPrintable(sim.events().join('\n')));

    send(port, kMacFrame);
    // Ready bytes may come before the reply, so it is searched for by its end and then checked
    // with contains().
    const QByteArray reply = readThrough(port, "-03\n");
    QVERIFY2(reply.contains(macAfter + "28-6D-CD-01-02-03\n"), reply.constData());
}

void TestChipSim::eraseNeverEnds() {
    ChipSim sim;
    QSerialPort port;
    QVERIFY(
        startChip(sim, port, {"--bootloader", "--erase-seconds", "0.05", "--erase-never-ends"}));
    QVERIFY(readReady(port, 1).contains('C'));
    send(port, kFlashEraseFrame);
    // Listening starts once the erase is under way, so the quiet second below belongs to it.
    QVERIFY(sim.waitForEvent("erase flash", kWait));
    // Twenty times the erase time, and no second ready byte.
    QVERIFY(readReady(port, 2, 1s).count('C') < 2);
    QVERIFY(sim.events().filter(QRegularExpression("^erase done")).isEmpty());
}

void TestChipSim::vanishDuringErase() {
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader", "--silent", "--vanish-during-erase"}));
    send(port, kSecbootEraseFrame);
    QVERIFY2(sim.waitForEvent("vanished", kWait), qPrintable(sim.events().join('\n')));
    // The process really ends, and with code 0: vanishing is a regular exit, unlike the code 2 of
    // a refused option.
    QVERIFY(sim.waitForExit(kWait));
    QCOMPARE(sim.exitCode(), 0);
}

void TestChipSim::atCommands_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("answer");

    const QByteArray version = "+OK=1.0.0\r\n";
    QTest::newRow("AT, CR") << QByteArray("AT\r") << "at AT" << QByteArray("OK\r\n");
    QTest::newRow("AT, LF") << QByteArray("AT\n") << "at AT" << QByteArray("OK\r\n");
    QTest::newRow("AT+VER, CR") << QByteArray("AT+VER\r") << "at AT+VER" << version;
    // The CR ends the command, so the LF after it is an empty line.
    QTest::newRow("AT+VER, CR LF") << QByteArray("AT+VER\r\n") << "at AT+VER" << version;
    // Commands work in either case, while the event keeps them as typed.
    QTest::newRow("lower case") << QByteArray("at+ver\n") << "at at+ver" << version;
    QTest::newRow("unknown, CR") << QByteArray("AT+WJOIN\r") << "at AT+WJOIN"
                                 << QByteArray("+ERR\r\n");
    QTest::newRow("not AT, LF") << QByteArray("hello\n") << "at hello" << QByteArray("+ERR\r\n");
}

void TestChipSim::atCommands() {
    QFETCH(QByteArray, line);
    QFETCH(QString, event);
    QFETCH(QByteArray, answer);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--console-interval", "100000"}));
    // The empty line between two commands gets no answer of its own.
    send(port, line + "\nAT\r");
    QVERIFY2(sim.waitForEvent(event, kWait), qPrintable(sim.events().join('\n')));
    const QByteArray expected = answer + "OK\r\n";
    // Both answers are compared as one stretch. For AT that is OK twice, 8 bytes; an answer to the
    // empty line would come between them and fail.
    QCOMPARE(readBytes(port, expected.size()), expected);
}

void TestChipSim::bootAfterTransfer() {
    ChipSim sim;
    QSerialPort port;
    // With this option the chip goes on to start its firmware after the EOT, without a reset from
    // the host.
    QVERIFY(startChip(sim, port, {"--bootloader", "--boot-after-transfer"}));
    readThrough(port, "C");
    send(port, block128(1, "firmware"));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    send(port, QByteArray(1, EOT));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    // The port stays open: the restarted firmware's first line is the next thing on it.
    QCOMPARE(readBytes(port, kBanner.size()), kBanner);
    // The banner has already come, so these events confirm the reason for the restart and the mode
    // it led to.
    QVERIFY(sim.waitForEvent("restart transfer", kWait));
    QVERIFY(sim.waitForEvent("mode console", kWait));
}

void TestChipSim::lineDamage_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("fewestFlips"); // bits flipped in what arrived, when nothing was lost
    QTest::addColumn<int>("mostFlips");
    QTest::addColumn<int>("fewestLost"); // bytes lost
    QTest::addColumn<int>("mostLost");

    // 20000 bytes: 1600 flipped bits expected at 1 %, 2000 lost bytes at 10 %.
    QTest::newRow("clean line") << QStringList{} << 0 << 0 << 0 << 0;
    // The bounds lie 200 to either side of the 1600 expected, about five standard deviations of 40
    // bits. The fixed seed makes the count the same in every run.
    QTest::newRow("bit errors") << QStringList{"--noise-ber", "0.01", "--seed", "7"} << 1400 << 1800
                                << 0 << 0;
    // At a rate of 1 chance plays no part: all 160,000 bits must be flipped.
    QTest::newRow("every bit flipped") << QStringList{"--noise-ber", "1"} << int(kFloodBytes) * 8
                                       << int(kFloodBytes) * 8 << 0 << 0;
    // Again 200 to either side of the expected 2000, where the standard deviation is about 42
    // bytes.
    QTest::newRow("lost bytes") << QStringList{"--drop-rate", "0.1", "--seed", "7"} << 0 << 0
                                << 1800 << 2200;
    QTest::newRow("every byte lost")
        << QStringList{"--drop-rate", "1"} << 0 << 0 << int(kFloodBytes) << int(kFloodBytes);
}

// The chip's output over a damaged line, against the same over a clean one; a seed repeats.
void TestChipSim::lineDamage() {
    QFETCH(QStringList, arguments);
    QFETCH(int, fewestFlips);
    QFETCH(int, mostFlips);
    QFETCH(int, fewestLost);
    QFETCH(int, mostLost);
    // What was sent is not known beforehand, so an undamaged run serves as the reference; this
    // relies on the flood being the same in every run.
    const std::optional<QByteArray> clean = floodThrough({});
    QVERIFY(clean);
    QCOMPARE(clean->size(), kFloodBytes);
    const std::optional<QByteArray> got = floodThrough(arguments);
    QVERIFY(got);
    // A third run with the same arguments must give the same bytes, which the rows with chance in
    // them owe to their seed.
    QCOMPARE(floodThrough(arguments), got);

    // A line that added bytes would make this negative, which the lower bound of zero or more
    // refuses.
    const qsizetype lost = clean->size() - got->size();
    QVERIFY2(lost >= fewestLost && lost <= mostLost, qPrintable(QString::number(lost)));
    // With bytes missing the positions no longer match, so flips cannot be counted; instead the
    // rest must still be in its order.
    if (lost > 0) {
        QVERIFY(isSubsequence(*got, *clean));
        return;
    }
    const int flips = differingBits(*got, *clean);
    QVERIFY2(flips >= fewestFlips && flips <= mostFlips, qPrintable(QString::number(flips)));
}

// About 160 of the 160,000 bits flip in each run, so two different seeds have next to no chance of
// the same pattern. The sizes are checked first, so that the difference lies in the bits and not
// in the length.
void TestChipSim::otherSeedOtherDamage() {
    const auto seven = floodThrough({"--noise-ber", "0.001", "--seed", "7"});
    const auto eight = floodThrough({"--noise-ber", "0.001", "--seed", "8"});
    QVERIFY(seven && eight);
    QCOMPARE(seven->size(), kFloodBytes);
    QCOMPARE(eight->size(), kFloodBytes);
    QVERIFY(*seven != *eight);
}

void TestChipSim::bothDirections_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<QString>("event"); // empty: the chip heard nothing
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("clean") << QStringList{} << QByteArray("AT\r") << "at AT"
                           << QByteArray("OK\r\n");
    // Sent inverted, the command arrives whole; the answer arrives inverted.
    QTest::newRow("every bit flipped")
        << QStringList{"--noise-ber", "1"} << inverted("AT\r") << "at AT" << inverted("OK\r\n");
    QTest::newRow("every byte lost")
        << QStringList{"--drop-rate", "1"} << QByteArray("AT\r") << QString() << QByteArray();
}

// The damage applies to what the chip hears as well as to what it says.
void TestChipSim::bothDirections() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, typed);
    QFETCH(QString, event);
    QFETCH(QByteArray, reply);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, arguments + QStringList{"--console-interval", "100000"}));
    send(port, typed);
    if (event.isEmpty()) {
        QVERIFY(!sim.waitForEvent("at ", 500ms));
        // Nothing is expected, so this read waits out the whole of kWait.
        QCOMPARE(readBytes(port, 1), QByteArray());
        return;
    }
    QVERIFY2(sim.waitForEvent(event, kWait), qPrintable(sim.events().join('\n')));
    QCOMPARE(readBytes(port, reply.size()), reply);
}

// Each answer waits up to 400 ms: ten of them take about 2 s, and with this seed surely more
// than 1 s (the draws are the same in every run).
void TestChipSim::answerJitter() {
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader", "--silent", "--ack-jitter-ms", "400"}));
    const QByteArray reply = "MAC:28-6D-CD-01-02-03\n";
    QElapsedTimer clock;
    clock.start();
    // The next frame goes out only when the reply is complete, so the delays add up instead of
    // overlapping.
    for (int i = 0; i < 10; ++i) {
        send(port, kMacFrame);
        QCOMPARE(readBytes(port, reply.size()), reply);
    }
    // Only a lower bound, half of the 2 s to be expected, as a slow machine can add time but not
    // take any away.
    QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestChipSim::tooFast_data() {
    QTest::addColumn<QString>("maxBaud");
    QTest::addColumn<bool>("escapes"); // the host floods ESC, as its reset sync does
    QTest::addColumn<QString>("mode"); // where the chip ends up; empty: it never restarts

    // The limit equals the speed asked for, and that still counts as within it.
    QTest::newRow("at the limit") << "2000000" << true << QString();
    QTest::newRow("above, ESC in the window") << "921600" << true << "mode bootloader";
    QTest::newRow("above, no ESC") << "921600" << false << "mode console";
}

// The baud-rate frame asks for 2,000,000 baud, more than an adapter limited to --max-baud holds.
void TestChipSim::tooFast() {
    QFETCH(QString, maxBaud);
    QFETCH(bool, escapes);
    QFETCH(QString, mode);
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port, {"--bootloader", "--max-baud", maxBaud}));
    QVERIFY(readReady(port, 1).contains('C'));
    // The host's port keeps its own speed, since a pseudo-terminal has no real line rate: the
    // garbling comes from the simulator.
    send(port, kBaudFrame);
    QVERIFY2(sim.waitForEvent("baud 2000000", kWait), qPrintable(sim.events().join('\n')));
    QElapsedTimer switched;
    // Started when the event is seen, a little after the switch itself, so the time measured comes
    // out slightly short.
    switched.start();
    // A ready byte sent before the switch may still be on its way.
    QByteArray after = readBytes(port, 5);
    if (after.startsWith('C'))
        after.remove(0, 1);
    QVERIFY2(after.size() >= 4, after.toHex().constData());
    if (mode.isEmpty()) {
        QVERIFY(after.startsWith("CCCC"));
        // Longer than the 1800 ms the other rows take at the least, so a chip that stalled would
        // have shown it by now.
        QVERIFY(!sim.waitForEvent("restart", 2500ms));
        return;
    }
    for (const char c : after)
        QVERIFY2(quint8(c) >= 0x80, after.toHex().constData()); // garbled, never a 'C'
    // A good block goes out, but the chip hears it garbled too; the check for block events below
    // relies on that.
    send(port, block128(1, "firmware"));
    QVERIFY2(awaitEvent(sim, port, "restart stalled", escapes),
             qPrintable(sim.events().join('\n')));
    // The chip must hold out for a while before it gives up on the line; an early restart is as
    // wrong as none.
    QVERIFY2(switched.elapsed() >= 1800, qPrintable(QString::number(switched.elapsed())));
    QVERIFY2(awaitEvent(sim, port, mode, escapes), qPrintable(sim.events().join('\n')));
    QVERIFY(sim.events().filter(QRegularExpression("^block ")).isEmpty());
    // In the bootloader ready bytes come in clear again, and in the console the banner does, so
    // the restart has brought back a speed the line can hold.
    const QByteArray expected = escapes ? QByteArray("CC") : kBanner;
    QVERIFY(readThrough(port, expected).contains(expected));
}

void TestChipSim::xmodemOnly_data() {
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<char>("request");

    // The first byte the receiver sends tells the sender which check to use: C for the CRC, NAK
    // for the checksum.
    QTest::newRow("crc") << false << 'C';
    QTest::newRow("checksum") << true << NAK;
}

// A plain XMODEM sender's transfer, and nothing of the bootloader.
void TestChipSim::xmodemOnly() {
    QFETCH(bool, checksum);
    QFETCH(char, request);
    // 128 + 16 = 144 bytes: one full block and one with 112 bytes of padding, so the sequence has
    // to move on and the end be trimmed.
    const QByteArray image = QByteArray(128, 'a') + "the second block";
    ChipSim sim;
    QSerialPort port;
    QVERIFY(startChip(sim, port,
                      QStringList{"--xmodem-only"} +
                          (checksum ? QStringList{"--checksum"} : QStringList{})));
    QCOMPARE(readBytes(port, 1), QByteArray(1, request));
    // A bootloader frame means nothing to a plain XMODEM receiver, which just repeats its request.
    send(port, kMacFrame);
    QCOMPARE(readBytes(port, 1), QByteArray(1, request)); // asked again, no reply
    send(port, block128(1, image.left(128), checksum));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    send(port, block128(2, image.mid(128), checksum));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));
    send(port, QByteArray(1, EOT));
    QCOMPARE(readBytes(port, 1), QByteArray(1, ACK));

    const QByteArray sha = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
    const QString summary = QStringLiteral("image %1 bytes sha256 %2").arg(image.size()).arg(sha);
    QVERIFY2(sim.waitForEvent(summary, kWait), qPrintable(sim.events().join('\n')));
    const QStringList events = sim.events();
    // Neither a frame nor a mac event may appear, so the frame sent above was not even looked at
    // as one.
    QCOMPARE(events.filter(QRegularExpression("^(frame|mac|mode)")), QStringList{"mode xmodem"});
    QCOMPARE(port.readAll(), QByteArray()); // no banner: no firmware behind it
}

void TestChipSim::badOption_data() {
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("negative erase time") << QStringList{"--erase-seconds", "-1"};
    // The leading 1 must not be taken for the value: the whole text has to be a number.
    QTest::newRow("erase time not a number") << QStringList{"--erase-seconds", "1s"};
    QTest::newRow("no ESC window") << QStringList{"--esc-window", "0"};
    QTest::newRow("restart delay not a number")
        << QStringList{"--boot-after-transfer", "--boot-after-transfer-ms", "soon"};
    QTest::newRow("bit error rate above 1") << QStringList{"--noise-ber", "2"};
    QTest::newRow("negative drop rate") << QStringList{"--drop-rate", "-0.1"};
    QTest::newRow("seed not a number") << QStringList{"--seed", "x"};
    QTest::newRow("jitter too long") << QStringList{"--ack-jitter-ms", "70000"};
    QTest::newRow("no speed limit") << QStringList{"--max-baud", "0"};
}

// The simulator refuses a bad option before it offers a port, so start() fails and no port is
// opened here.
void TestChipSim::badOption() {
    QFETCH(QStringList, arguments);
    ChipSim sim;
    QVERIFY(!sim.start(arguments));
    QVERIFY(sim.waitForExit(kWait));
    // Code 2 tells a refused option from a regular end, which gives 0.
    QCOMPARE(sim.exitCode(), 2);
}

QTEST_GUILESS_MAIN(TestChipSim)
#include "tst_chipsim.moc"
