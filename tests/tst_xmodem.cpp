/*
 * Runs XmodemSender against a scripted receiver held in memory, so no serial port and no real
 * waiting are involved. A typical test lists the receiver's answers, obtains a sender wired to
 * that script, sends a stream through it, and compares the recorded writes and time-outs with what
 * is expected. The check values are tested on their own as well, because the block test relies on
 * the sender's checksum function. Script and records live in the receiver object, which has to
 * outlive the sender it hands out.
 */
#include "ReferenceCrc.h"
#include "link/xmodem/XmodemSender.h"
#include "values/Failure.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>
#include <numeric>

using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 5s;

const QByteArray kAck(1, Xmodem::Ack);
const QByteArray kNak(1, Xmodem::Nak);
const QByteArray kCan(1, Xmodem::Can);
const QByteArray kCrc(1, Xmodem::CrcRequest);

QList<QByteArray> repeated(const QByteArray& answer, int times) {
    return QList<QByteArray>(times, answer);
}

QByteArray randomBytes(int size) {
    QByteArray data(size, Qt::Uninitialized);
    // Seeding with the size keeps the data repeatable: the same size gives the same bytes in every
    // run.
    QRandomGenerator generator(size);
    for (char& c : data)
        c = char(generator.bounded(256));
    return data;
}

// Plays the receiver from a script: each read takes the next answer (empty = silence), each write
// is recorded with its time-out. Can be told to throw at a given call.
class ScriptedReceiver {
public:
    explicit ScriptedReceiver(QList<QByteArray> answers)
        : m_answers(std::move(answers)) {}

    XmodemSender sender(XmodemSender::Mode mode = XmodemSender::Mode::Xmodem1k) {
        // Both callbacks capture this, so the receiver must stay in place while the returned
        // sender is in use.
        return XmodemSender(
            [this](int size, XmodemSender::Timeout timeout) { return answer(size, timeout); },
            [this](const QByteArray& data, XmodemSender::Timeout timeout) { take(data, timeout); },
            mode);
    }

    int throwOnRead = -1;
    // Compared with the number of writes already recorded, so 2 lets two through and fails the
    // third; -1 never matches.
    int throwOnWrite = -1;
    // Keeps counting past the end of the script, which lets scriptUsedUp() catch a read too many
    // as well as one too few.
    int reads = 0;
    QList<XmodemSender::Timeout> readTimeouts;
    QList<QByteArray> writes;
    QList<XmodemSender::Timeout> writeTimeouts;

    bool scriptUsedUp() const { return reads == m_answers.size(); }

    // The first byte of every write: one letter per block, EOT or CAN.
    QByteArray writeKinds() const {
        QByteArray kinds;
        for (const QByteArray& w : writes)
            kinds += w.left(1);
        return kinds;
    }

private:
    QByteArray answer(int size, XmodemSender::Timeout timeout) {
        if (size != 1)
            throw Failure(QStringLiteral("sender asked for %1 bytes").arg(size));
        if (reads == throwOnRead)
            throw Failure(QStringLiteral("read failed"));
        readTimeouts << timeout;
        // Past the end every read is silence, and the comma expression still counts it: with three
        // answers, a fourth read leaves reads at 4.
        return reads < m_answers.size() ? m_answers.at(reads++) : (++reads, QByteArray());
    }

    void take(const QByteArray& data, XmodemSender::Timeout timeout) {
        if (writes.size() == throwOnWrite)
            throw Failure(QStringLiteral("write failed"));
        writes << data;
        writeTimeouts << timeout;
    }

    QList<QByteArray> m_answers;
};

// A stream that serves `good` bytes and then fails, as a file on a vanished drive would.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 good)
        : m_good(good) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setErrorString(QStringLiteral("medium gone"));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Returning -1 signals a read error to QIODevice; the bytes served before it remain valid
        // data.
        if (m_good == 0)
            return -1;
        const qint64 n = qMin(maxSize, m_good);
        std::fill_n(data, n, 'x');
        m_good -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    qint64 m_good;
};

// How a send ended, in the words of the conversation table.
QString endingOf(const XmodemSender::SendResult& result) {
    switch (result.end) {
    case XmodemSender::SendResult::End::Acknowledged:
        return QStringLiteral("acknowledged");
    case XmodemSender::SendResult::End::Cancelled:
        return QStringLiteral("cancelled");
    case XmodemSender::SendResult::End::Refused:
        break;
    case XmodemSender::SendResult::End::Silent:
        return QStringLiteral("silent at %1").arg(result.block);
    }
    return QStringLiteral("refused at %1").arg(result.block);
}
} // namespace

class TestXmodem : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void checkValues_data();
    void checkValues();
    void checkValuesContinue();

    void blocksOnTheLine_data();
    void blocksOnTheLine();

    void conversation_data();
    void conversation();

    void callbackSeesEveryAnswer();
    void givingUpIsWarnedByDefault();
    void timeoutsGoWhereAgreed();
    void streamReadFromCurrentPosition();

    void errorsPassThrough_data();
    void errorsPassThrough();
};

// The retry tables would flood the output with the sender's error lines.
void TestXmodem::initTestCase() {
    // Silences the critical level alone; warnings still get through, which
    // givingUpIsWarnedByDefault() relies on.
    QLoggingCategory::setFilterRules(QStringLiteral("xmodem.XMODEM.critical=false"));
}

void TestXmodem::checkValues_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint16>("crc");
    QTest::addColumn<quint8>("checksum");

    QTest::newRow("empty") << QByteArray() << quint16(0) << quint8(0);
    // The nine character codes add up to 477, or 0x1DD, of which the checksum keeps the low byte
    // 0xDD.
    QTest::newRow("check string") << QByteArray("123456789") << quint16(0x31C3) << quint8(0xDD);
    QTest::newRow("sum wraps") << QByteArray(3, char(0xFF))
                               << referenceCrcXmodem(QByteArray(3, char(0xFF))) << quint8(0xFD);
    const QByteArray noise = randomBytes(4096);
    QTest::newRow("4 KiB noise") << noise << referenceCrcXmodem(noise)
                                 << quint8(std::accumulate(
                                        noise.begin(), noise.end(), 0,
                                        [](int s, char c) { return s + quint8(c); }));
}

void TestXmodem::checkValues() {
    QFETCH(QByteArray, data);
    QFETCH(quint16, crc);
    QFETCH(quint8, checksum);
    QCOMPARE(XmodemSender::crc16(data), crc);
    QCOMPARE(XmodemSender::checksum(data), checksum);
}

void TestXmodem::checkValuesContinue() {
    const QByteArray head("1234"), tail("56789");
    // The second argument carries the result over the preceding bytes, so a value built up in
    // pieces must equal the one taken over the joined data.
    QCOMPARE(XmodemSender::crc16(tail, XmodemSender::crc16(head)),
             XmodemSender::crc16(head + tail));
    QCOMPARE(XmodemSender::checksum(tail, XmodemSender::checksum(head)),
             XmodemSender::checksum(head + tail));
}

void TestXmodem::blocksOnTheLine_data() {
    QTest::addColumn<XmodemSender::Mode>("mode");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("streamSize");
    QTest::addColumn<int>("blockCount");
    // This is the size of the whole frame: three header bytes, the data and the check. So 1029 is
    // 3 + 1024 + 2, and 132 is 3 + 128 + 1.
    QTest::addColumn<int>("blockSize");

    QTest::newRow("empty stream") << XmodemSender::Mode::Xmodem1k << kCrc << 0 << 0 << 1029;
    QTest::newRow("1000 bytes, padded")
        << XmodemSender::Mode::Xmodem1k << kCrc << 1000 << 1 << 1029;
    // 2048 bytes fill two blocks exactly; a third block of pure padding would break the count.
    QTest::newRow("exact multiple, no pad block")
        << XmodemSender::Mode::Xmodem1k << kCrc << 2048 << 2 << 1029;
    QTest::newRow("sequence wraps after 255")
        << XmodemSender::Mode::Xmodem1k << kCrc << 257 * 1024 << 257 << 1029;
    QTest::newRow("checksum asked, still 1K")
        << XmodemSender::Mode::Xmodem1k << kNak << 1500 << 2 << 1028;
    QTest::newRow("128-byte CRC") << XmodemSender::Mode::Xmodem << kCrc << 300 << 3 << 133;
    QTest::newRow("128-byte checksum") << XmodemSender::Mode::Xmodem << kNak << 128 << 1 << 132;
}

// Every block checked field by field against the source, then a lone EOT.
void TestXmodem::blocksOnTheLine() {
    QFETCH(XmodemSender::Mode, mode);
    QFETCH(QByteArray, start);
    QFETCH(int, streamSize);
    QFETCH(int, blockCount);
    QFETCH(int, blockSize);

    // One ACK for each block and one more for the EOT.
    ScriptedReceiver receiver(QList<QByteArray>{start} + repeated(kAck, blockCount + 1));
    QByteArray source = randomBytes(streamSize);
    QBuffer stream(&source);
    QVERIFY(stream.open(QIODevice::ReadOnly));

    QVERIFY(receiver.sender(mode).send(stream, 16, kTimeout, true).acknowledged());

    QCOMPARE(receiver.writes.size(), blockCount + 1);
    QCOMPARE(receiver.writes.last(), QByteArray(1, Xmodem::Eot));
    const bool crc = start == kCrc;
    // Works back from the frame size: 1029 - 3 - 2 gives 1024, and 132 - 3 - 1 gives 128.
    const int dataSize = blockSize - 3 - (crc ? 2 : 1);
    for (int i = 0; i < blockCount; ++i) {
        const QByteArray& block = receiver.writes.at(i);
        QCOMPARE(block.size(), blockSize);
        QCOMPARE(block.at(0), dataSize == 1024 ? Xmodem::Stx : Xmodem::Soh);
        // Numbering starts at 1 and wraps through 0: i = 255 gives 256, which is 0 as a byte, and
        // its complement is then 0xFF.
        QCOMPARE(quint8(block.at(1)), quint8(i + 1));
        QCOMPARE(quint8(block.at(2)), quint8(0xFF - quint8(i + 1)));
        const QByteArray data = block.mid(3, dataSize);
        const QByteArray expected = source.mid(i * dataSize, dataSize);
        // A short last piece is filled up with 0x1A: 1000 bytes of data leave 24 bytes of padding.
        // For a full block the padding is empty.
        QCOMPARE(data, expected + QByteArray(dataSize - expected.size(), 0x1A));
        const QByteArray check = block.mid(3 + dataSize);
        // The CRC travels high byte first and is compared with an independent reference. The
        // checksum is compared with the sender's own function, which checkValues() covers.
        if (crc)
            QCOMPARE(quint16(quint8(check.at(0)) << 8 | quint8(check.at(1))),
                     referenceCrcXmodem(data));
        else
            QCOMPARE(quint8(check.at(0)), XmodemSender::checksum(data));
    }
    QVERIFY(receiver.scriptUsedUp());
}

// Each row runs with a retry limit of 16, which allows 17 attempts at the start, at a block or at
// the EOT. The stream fills one block, so an ending at 0 means the start, 1 the data block and 2
// the EOT. Giving up writes two CANs, while a cancellation by the receiver is not answered at all.
void TestXmodem::conversation_data() {
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QByteArray>("writeKinds");

    const QByteArray stx(1, Xmodem::Stx), eot(1, Xmodem::Eot), abort = kCan + kCan;
    const QByteArray silence;
    using L = QList<QByteArray>;

    QTest::newRow("16 silences then C")
        << repeated(silence, 16) + L{kCrc, kAck, kAck} << "acknowledged" << stx + eot;
    // Silence at the start ends as refused, unlike silence after a block or the EOT.
    QTest::newRow("17 silences") << repeated(silence, 17) << "refused at 0" << abort;
    QTest::newRow("16 stray bytes then NAK")
        << repeated("x", 16) + L{kNak, kAck, kAck} << "acknowledged" << stx + eot;
    // The byte in between does not undo the first CAN, so the second one still cancels.
    QTest::newRow("CAN, other, CAN") << L{kCan, "x", kCan} << "cancelled" << QByteArray();
    QTest::newRow("lone CAN then C")
        << L{kCan, silence, kCrc, kAck, kAck} << "acknowledged" << stx + eot;
    // The CAN and the 16 silences together use up the 17 attempts.
    QTest::newRow("CAN counts toward retries")
        << L{kCan} + repeated(silence, 16) << "refused at 0" << abort;
    QTest::newRow("block ACKed at 17th attempt")
        << L{kCrc} + repeated(kNak, 16) + L{kAck, kAck} << "acknowledged" << stx.repeated(17) + eot;
    QTest::newRow("block unanswered 17 times")
        << L{kCrc} + repeated(silence, 17) << "silent at 1" << stx.repeated(17) + abort;
    QTest::newRow("block refused 17 times")
        << L{kCrc} + repeated(kNak, 17) << "refused at 1" << stx.repeated(17) + abort;
    // One refusal is enough to make the ending refused; silent requires that all 17 attempts went
    // unanswered.
    QTest::newRow("one refusal among the silences")
        << L{kCrc, kNak} + repeated(silence, 16) << "refused at 1" << stx.repeated(17) + abort;
    // Once the transfer is running, a CAN only makes the block go out again.
    QTest::newRow("CAN mid-transfer is one failure")
        << L{kCrc, kCan, kAck, kAck} << "acknowledged" << stx + stx + eot;
    // An answer must be exactly one byte, so two ACKs in one read cause a resend.
    QTest::newRow("two bytes are no ACK")
        << L{kCrc, kAck + kAck, kAck, kAck} << "acknowledged" << stx + stx + eot;
    QTest::newRow("EOT ACKed at 17th attempt")
        << L{kCrc, kAck} + repeated(kNak, 16) + L{kAck} << "acknowledged" << stx + eot.repeated(17);
    QTest::newRow("EOT never ACKed")
        << L{kCrc, kAck} + repeated(kNak, 17) << "refused at 2" << stx + eot.repeated(17) + abort;
    QTest::newRow("EOT never answered")
        << L{kCrc, kAck} + repeated(silence, 17) << "silent at 2" << stx + eot.repeated(17) + abort;
}

void TestXmodem::conversation() {
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QString, ending);
    QFETCH(QByteArray, writeKinds);

    ScriptedReceiver receiver(answers);
    QByteArray source = randomBytes(10);
    QBuffer stream(&source);
    QVERIFY(stream.open(QIODevice::ReadOnly));

    QCOMPARE(endingOf(receiver.sender().send(stream, 16, kTimeout, true)), ending);

    QCOMPARE(receiver.writeKinds(), writeKinds);
    // Also fails if the sender reads on after the conversation should have ended.
    QVERIFY(receiver.scriptUsedUp());
    for (const QByteArray& w : receiver.writes) {
        // Whatever is not a block must be a single byte, so the two CANs of an abort have to be
        // separate writes.
        if (w.at(0) == Xmodem::Stx)
            QCOMPARE(w, receiver.writes.first()); // a resent block is the very same bytes
        else
            QCOMPARE(w.size(), 1);
    }
}

void TestXmodem::callbackSeesEveryAnswer() {
    using L = QList<QByteArray>;
    // After the C, block 1 is ACKed at once, block 2 meets a NAK and a silence before its ACK,
    // block 3 is ACKed at once, and the EOT needs two attempts.
    ScriptedReceiver receiver(L{kCrc, kAck, kNak, QByteArray(), kAck, kAck, kNak, kAck});
    QByteArray source = randomBytes(3 * 1024);
    QBuffer stream(&source);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    QList<QList<int>> calls;

    QVERIFY(receiver.sender()
                .send(stream, 16, kTimeout, true,
                      [&calls](int k, int ok, int err) {
                          // The second number counts the blocks acknowledged so far. The third
                          // counts failures of the current block: it stays at 2 when block 2
                          // finally succeeds and is back at 0 for block 3.
                          calls << QList<int>{k, ok, err};
                      })
                .acknowledged());

    // The failed EOT after the last block is no callback.
    const QList<QList<int>> expected{{1, 1, 0}, {2, 1, 1}, {2, 1, 2}, {2, 2, 2}, {3, 3, 0}};
    QCOMPARE(calls, expected);
}

void TestXmodem::givingUpIsWarnedByDefault() {
    QVERIFY(!lcXmodem().isDebugEnabled());
    QVERIFY(!lcXmodem().isInfoEnabled());
    // The script ends after the start, so the single EOT attempt that zero retries allow meets
    // silence.
    ScriptedReceiver receiver(QList<QByteArray>{kCrc});
    QBuffer stream;
    QVERIFY(stream.open(QIODevice::ReadOnly));
    // Has to be registered before the send; Qt Test fails the function if the warning never
    // appears.
    QTest::ignoreMessage(QtWarningMsg, "EOT was not ACKd, aborting transfer");
    QVERIFY(!receiver.sender().send(stream, 0, kTimeout, true).acknowledged());
}

void TestXmodem::timeoutsGoWhereAgreed() {
    using L = QList<QByteArray>;
    // The leading silence makes the sender read twice before the block. Those two reads carry no
    // time-out, while the two that await an ACK carry the given one. The block and the EOT are
    // written without one.
    ScriptedReceiver receiver(L{QByteArray(), kCrc, kAck, kAck});
    QByteArray source("x");
    QBuffer stream(&source);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    QVERIFY(receiver.sender().send(stream, 16, kTimeout, true).acknowledged());

    const XmodemSender::Timeout none, given = kTimeout;
    QCOMPARE(receiver.readTimeouts, (QList<XmodemSender::Timeout>{none, none, given, given}));
    QCOMPARE(receiver.writeTimeouts, (QList<XmodemSender::Timeout>{none, none}));

    // With no answers and no retries the sender gives up after one read. The two writes are the
    // CANs of the abort, and unlike blocks and the EOT they carry the given time-out.
    ScriptedReceiver silent(L{});
    QVERIFY(!silent.sender().send(stream, 0, kTimeout, true).acknowledged());
    QCOMPARE(silent.writeTimeouts, (QList<XmodemSender::Timeout>{given, given}));
}

void TestXmodem::streamReadFromCurrentPosition() {
    ScriptedReceiver receiver(QList<QByteArray>{kCrc, kAck, kAck});
    QByteArray source = randomBytes(1500);
    QBuffer stream(&source);
    QVERIFY(stream.open(QIODevice::ReadOnly));
    // The remaining 500 bytes fit one block; a sender that rewound the stream would start with the
    // wrong data and need a second block.
    QVERIFY(stream.seek(1000));

    QVERIFY(receiver.sender().send(stream, 16, kTimeout, true).acknowledged());
    QCOMPARE(receiver.writes.first().mid(3, 500), source.mid(1000));
    // The sender leaves the stream open for its caller.
    QVERIFY(stream.isOpen());
}

// The 2000-byte source makes two blocks, so writes 0 and 1 are blocks and write 2 is the EOT. A -1
// switches that fault off, and the last column counts the writes completed before the error.
void TestXmodem::errorsPassThrough_data() {
    QTest::addColumn<int>("throwOnRead");
    QTest::addColumn<int>("throwOnWrite");
    QTest::addColumn<qint64>("streamFailsAfter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("writes");

    QTest::newRow("read at start") << 0 << -1 << qint64(-1) << "read failed" << 0;
    QTest::newRow("read awaiting ACK") << 1 << -1 << qint64(-1) << "read failed" << 1;
    QTest::newRow("write of a block") << -1 << 1 << qint64(-1) << "write failed" << 1;
    QTest::newRow("write of EOT") << -1 << 2 << qint64(-1) << "write failed" << 2;
    QTest::newRow("stream after one block")
        << -1 << -1 << qint64(1024) << "Reading the data to send failed: medium gone" << 1;
}

void TestXmodem::errorsPassThrough() {
    QFETCH(int, throwOnRead);
    QFETCH(int, throwOnWrite);
    QFETCH(qint64, streamFailsAfter);
    QFETCH(QString, message);
    QFETCH(int, writes);

    // A full transfer uses three ACKs, two for the blocks and one for the EOT, so the script
    // cannot run dry before the planned fault.
    ScriptedReceiver receiver(QList<QByteArray>{kCrc} + repeated(kAck, 4));
    receiver.throwOnRead = throwOnRead;
    receiver.throwOnWrite = throwOnWrite;
    QByteArray source = randomBytes(2000);
    QBuffer buffer(&source);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    FailingDevice failing(streamFailsAfter);
    QIODevice& stream = streamFailsAfter < 0 ? static_cast<QIODevice&>(buffer) : failing;

    try {
        receiver.sender().send(stream, 16, kTimeout, true);
        QFAIL("no error raised");
    } catch (const Failure& failure) {
        QCOMPARE(failure.text(), message);
    }
    QCOMPARE(receiver.writes.size(), writes);
    // An error from a callback or the stream leaves send() directly, without the CANs that giving
    // up would write.
    QVERIFY(!receiver.writeKinds().contains(Xmodem::Can));
}

QTEST_GUILESS_MAIN(TestXmodem)
#include "tst_xmodem.moc"
