/*
 * Sends a pseudo-random image through a real QSerialPort on one end of a pseudo-terminal while a
 * second thread plays the receiver on the other. The sender runs in the test's own thread through
 * two blocking callbacks. The receiver thread uses only the master side and gathers either the
 * image or the first fault, which the test reads once that thread is joined.
 */
#include "PtyPair.h"
#include "link/xmodem/XmodemSender.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QtTest>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 10s;
constexpr int kBlockSize = 1024;
constexpr int kFrameSize = 3 + kBlockSize + 2;

// Plays an XMODEM-1K CRC receiver on the master side: asks with 'C', checks every block and
// acknowledges it, collecting the data until EOT. Stops at the first fault it finds.
class PtyReceiver {
public:
    explicit PtyReceiver(PtyPair& pty)
        : m_pty(pty) {}

    void run() {
        m_pty.write(QByteArray(1, Xmodem::CrcRequest));
        // The counter is a byte, so after block 255 it wraps to 0 just as the sequence on the line
        // does.
        for (quint8 sequence = 1;; ++sequence) {
            // Only looks at the first byte and leaves it in m_pending, because an EOT stands alone
            // while a block needs its STX for the full frame.
            if (!fill(1))
                return fail(QStringLiteral("silence where block %1 was due").arg(sequence));
            if (m_pending.at(0) == Xmodem::Eot)
                return acknowledgeEot();
            if (!fill(kFrameSize))
                return fail(QStringLiteral("block %1 cut short").arg(sequence));
            const QByteArray block = m_pending.left(kFrameSize);
            m_pending.remove(0, kFrameSize);
            fault = checkBlock(block, sequence);
            if (!fault.isEmpty())
                return;
            image += block.mid(3, kBlockSize);
            m_pty.write(QByteArray(1, Xmodem::Ack));
        }
    }

    QByteArray image;
    QString fault;
    bool finished = false;

private:
    static QString checkBlock(const QByteArray& block, quint8 sequence) {
        if (block.at(0) != Xmodem::Stx)
            return QStringLiteral("block %1 does not start with STX").arg(sequence);
        // The subtraction is done in int and cut back to a byte: sequence 1 must come with 0xFE,
        // sequence 0 with 0xFF.
        if (quint8(block.at(1)) != sequence || quint8(block.at(2)) != quint8(0xFF - sequence))
            return QStringLiteral("block %1 carries sequence %2/%3")
                .arg(sequence)
                .arg(quint8(block.at(1)))
                .arg(quint8(block.at(2)));
        const quint16 crc =
            quint16(quint8(block.at(kFrameSize - 2)) << 8) | quint8(block.at(kFrameSize - 1));
        // The CRC covers the 1024 data bytes only, not the three header bytes.
        if (crc != XmodemSender::crc16(QByteArrayView(block).sliced(3, kBlockSize)))
            return QStringLiteral("block %1 has a wrong CRC").arg(sequence);
        return {};
    }

    bool fill(int size) {
        // Asks only for what is missing: with one byte pending, a frame of 1029 needs 1028 more.
        if (m_pending.size() < size)
            m_pending += m_pty.readExactly(int(size - m_pending.size()), kWait);
        return m_pending.size() >= size;
    }

    void acknowledgeEot() {
        m_pty.write(QByteArray(1, Xmodem::Ack));
        finished = true;
    }

    void fail(const QString& why) { fault = why; }

    PtyPair& m_pty;
    QByteArray m_pending;
};

// Joins on every way out of the test function, so a failed check cannot leave a live thread.
class JoiningThread {
public:
    template <typename F>
    explicit JoiningThread(F&& f)
        : m_thread(std::forward<F>(f)) {}
    ~JoiningThread() { join(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

} // namespace

class TestXmodemPty : public QObject {
    Q_OBJECT

private slots:
    void imageArrivesWhole();
};

void TestXmodemPty::imageArrivesWhole() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    QSerialPort port(pty.slavePath());
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));

    // Without an event loop QSerialPort moves bytes only inside its waitFor... calls.
    const auto readBytes = [&port](int size, XmodemSender::Timeout timeout) {
        // When the wait runs out, the read below returns an empty array, which is how silence
        // reaches the sender.
        if (port.bytesAvailable() < size)
            port.waitForReadyRead(int(timeout.value_or(kWait).count()));
        return port.read(size);
    };
    const auto writeBytes = [&port](const QByteArray& data, XmodemSender::Timeout timeout) {
        port.write(data);
        // One wait may move only part of a frame, so this repeats until the port's buffer is empty
        // or a wait fails.
        while (port.bytesToWrite() > 0 &&
               port.waitForBytesWritten(int(timeout.value_or(kWait).count()))) {
        }
    };

    QByteArray image(300 * 1024 + 321, Qt::Uninitialized); // 301 blocks: the sequence wraps
    QRandomGenerator generator(800);
    for (char& c : image)
        c = char(generator.bounded(256));
    QBuffer stream(&image);
    QVERIFY(stream.open(QIODevice::ReadOnly));

    PtyReceiver receiver(pty);
    // Declared after receiver and pty, so on an early return it is destroyed, and joined, before
    // the objects its thread uses.
    JoiningThread thread([&receiver] { receiver.run(); });
    const bool sent = XmodemSender(readBytes, writeBytes).send(stream, 16, 5s, true).acknowledged();
    // The join must come before the checks, since the thread writes fault, finished and image
    // without a lock.
    thread.join();

    QVERIFY2(receiver.fault.isEmpty(), qPrintable(receiver.fault));
    QVERIFY(sent);
    QVERIFY(receiver.finished);
    QCOMPARE(receiver.image.size(), 301 * kBlockSize);
    QVERIFY(receiver.image.left(image.size()) == image);
    // The last block holds 321 bytes of the image, so 703 bytes of padding must follow.
    QCOMPARE(receiver.image.mid(image.size()),
             QByteArray(receiver.image.size() - image.size(), 0x1A));
}

QTEST_GUILESS_MAIN(TestXmodemPty)
#include "tst_xmodem_pty.moc"
