/*
 * Talks to the bootloader over a borrowed serial line: waits for its run of 'C' characters,
 * switches the speed and sends the image by XMODEM-1K. The image path is try_change_baud_speed,
 * then loadfirmware, which waits for a new run of 'C' at the new speed before it sends a block.
 * Every read goes through getc, so a port failure reaches callers as one Failure text. The line's
 * read timeout is shared state: a write during the transfer also sets how long the reads after it
 * may take.
 */
#include "BootLink.h"

#include "BootCommands.h"
#include "BootFrames.h"
#include "Diagnostics.h"
#include "ReadyCounter.h"
#include "WaitLimit.h"
#include "xmodem/xmodem.h"

#include <QBuffer>
#include <QElapsedTimer>

using namespace std::chrono_literals;

namespace {
constexpr auto kTickPeriodMs = 200;

// One byte as the waits see it: ASCII gives a character, anything else nothing.
QString decodeByte(const QByteArray& bytes) {
    return bytes.size() == 1 && uchar(bytes[0]) < 0x80 ? QString(QLatin1Char(bytes[0])) : QString();
}
} // namespace

BootLink::BootLink(SerialLine& line, QString portName, const ProcedureLimits& limits,
                   ProcedureSink& sink, const StopSignal& stop)
    : m_line(line)
    , m_portName(std::move(portName))
    , m_limits(limits)
    , m_sink(sink)
    , m_stop(stop) {}

QByteArray BootLink::getc(int size) {
    try {
        return m_line.read(size);
    } catch (const Failure&) {
        const QString text = QStringLiteral("OFFline Serial %1").arg(m_portName);
        diagnostic(text);
        throw Failure(text);
    }
}

void BootLink::sync_W800() {
    const QString waiting = QStringLiteral("Wait for a chip to enter the secboot or rom mode ...");
    diagnostic(waiting);
    m_sink.reportMessage(waiting + QStringLiteral("\r\n"));
    if (!waitForReadySignal(m_limits.syncTimeout))
        throw Failure(QStringLiteral("Waiting for timeout.\r\n"));
}

bool BootLink::waitForReadySignal(std::chrono::seconds limitSeconds,
                                  const std::function<QByteArray()>& betweenReads) {
    const WaitLimit limit(limitSeconds, m_limits.wholeSeconds);
    QElapsedTimer tick;
    tick.start();
    ReadyCounter counter;
    // The limit is tested only between reads, so one slow read can overrun it. Both sources feed
    // the same counter, so a run of 'C' may be split between them: "CC" from betweenReads and then
    // two single reads of 'C' make the fourth and end the wait.
    while (!limit.passed()) {
        if (tick.elapsed() > kTickPeriodMs) {
            tick.restart();
            m_sink.reportMessage(QStringLiteral(">"));
        }
        if (betweenReads && counter.feed(betweenReads()))
            return true;
        if (counter.feed(getc(1)))
            return true;
    }
    return false;
}

void BootLink::try_change_baud_speed(const QString& speed) {
    // Kept for the timeout text of waitForReadyAfterSwitch, which runs later and is not given the
    // speed.
    m_speed = speed;
    const auto frame = BootFrames::baudRateFrame(speed);
    if (!frame)
        throw Failure(QStringLiteral("The baud rate [ %1 ] is not supported!!!\r\n").arg(speed));
    // The frame has to go out at the old speed, so it is sent before the line is closed and
    // reopened at the new one; the pause lies between the two.
    BootCommands(m_line).putc(*frame);
    pauseFor(100ms);
    m_line.close();
    m_line.setBaudRate(speed.toInt());
    try {
        m_line.open();
        m_line.requestLowLatency();
    } catch (const Failure&) {
        // The next read reports the port as offline.
        diagnostic(QStringLiteral("Open Serial %1 error").arg(m_portName));
    }
    pauseFor(100ms);
    const QString trying = QStringLiteral("Try %1 baud download file ...").arg(speed);
    diagnostic(trying);
    m_sink.reportMessage(trying + QStringLiteral("\r\n"));
}

bool BootLink::loadfirmware(const QString& imageFile, const QByteArray& image) {
    // The expected number of writes: one per 1024 bytes plus two. A 10240-byte image gives 12, so
    // the first block reports int(100 / 12) = 8 percent. The final report below sets 100 or 0
    // whatever the count came to.
    total_count = double(image.size()) / 1024 + 2;
    point_count = 0;
    diagnostic(QStringLiteral("外部文件"));
    pauseFor(200ms);
    diagnostic(QStringLiteral("Wait for the chip to be ready ..."));
    m_sink.reportMessage(QStringLiteral("Wait for the chip to be ready ...\n"));
    waitForReadyAfterSwitch();
    const bool transferred = sendImage(image);
    pauseFor(1s);
    diagnostic(QString());
    const QString result = QStringLiteral("download \"%1\" file %2")
                               .arg(imageFile, transferred ? "success!" : "fail!");
    m_sink.reportProgress(transferred ? 100 : 0);
    diagnostic(result, false);
    m_sink.reportMessage(QStringLiteral("\r\n") + result + QStringLiteral("\r\n"));
    m_line.flush();
    m_line.discardInput();
    return transferred;
}

void BootLink::waitForReadyAfterSwitch() {
    const WaitLimit limit(m_limits.readyTimeout, m_limits.wholeSeconds);
    int count = 0;
    while (!limit.passed()) {
        const QString character = decodeByte(getc(1));
        if (character == QLatin1String("C")) {
            // The fourth 'C' in a row ends the wait, as in ReadyCounter, but here an empty read or
            // a byte above 0x7F also restarts the count, because decodeByte turns both into an
            // empty string. "CC", silence, "CC" therefore leaves the count at 2.
            if (++count > ReadyCounter::CsBeforeReady) {
                const QString start = QStringLiteral("Start the download ...");
                diagnostic(start, false);
                m_sink.reportMessage(start);
                return;
            }
            continue;
        }
        count = 0;
        if (character == QLatin1String("P")) {
            diagnostic(character, false);
            m_sink.reportMessage(character);
        }
    }
    throw Failure(QStringLiteral("The chip did not get ready after the switch to %1 baud "
                                 "(no ready signal within %2 s).\r\n")
                      .arg(m_speed)
                      .arg(m_limits.readyTimeout.count()));
}

bool BootLink::sendImage(const QByteArray& image) {
    XMODEM sender = XMODEM1k(
        [this](int size, XMODEM::Timeout) { return getc(size); },
        [this](const QByteArray& data, XMODEM::Timeout timeout) { upload_putc(data, timeout); });
    const qint64 size = image.size();
    const auto acknowledged = [this, size](int, int successCount, int) {
        // The last block is padded to 1024 bytes, so the product is capped at the image size: 1500
        // bytes take two blocks, and 1500 is reported, not 2048.
        m_sink.reportTransfer(std::min<qint64>(qint64(successCount) * 1024, size), size);
    };
    QBuffer stream;
    stream.setData(image);
    stream.open(QIODevice::ReadOnly);
    try {
        return sender.send(stream, 16, 60s, false, acknowledged);
    } catch (const Failure&) {
        // Only a requested stop sends the cancel bytes; the Failure goes on to the caller either
        // way.
        if (m_stop.raised())
            cancelTransfer();
        throw;
    }
}

// Leaves the chip's receiver in a clean state when we give up half-way.
void BootLink::cancelTransfer() {
    try {
        // Two XMODEM CAN bytes. A failure to write them is swallowed so that the Failure which
        // ended the transfer is the one reported.
        m_line.write(QByteArray(2, char(0x18)));
    } catch (const Failure&) {
    }
}

void BootLink::upload_putc(const QByteArray& data,
                           std::optional<std::chrono::milliseconds> timeout) {
    m_line.setReadTimeout(timeout.value_or(1s));
    try {
        m_line.write(data);
    } catch (const WriteTimeout&) {
        // A timed-out write is not counted as progress and not raised; the XMODEM sender goes on
        // to its wait for a reply.
        return;
    }
    ++point_count;
    m_sink.reportProgress(int(point_count * 100 / total_count));
}
