#include "link/BootloaderLink.h"

#include "Diagnostics.h"
#include "link/BootFrames.h"
#include "link/ReadyCounter.h"
#include "link/xmodem/XmodemSender.h"

#include <QBuffer>

using namespace std::chrono_literals;

namespace {
constexpr auto kTickPeriodMs = 200;
// Ready bytes queue up during the pauses around the speed switch; more than this at once is
// no longer the ready stream.
constexpr qsizetype kMostArrived = 4096;

// The chip's answer among what it said beyond its ready signal while nobody read: a cancel or a
// checksum request counts, as the transfer's start would have taken it; ready 'C's are
// repeats of the signal, and any one left for the transfer would pass for a request to send
// the first block again.
QByteArray answerAmong(const QByteArray& arrived) {
    const qsizetype cancel = arrived.indexOf(Xmodem::Can);
    if (cancel >= 0)
        return arrived.mid(cancel, 2) == QByteArray(2, Xmodem::Can) ? QByteArray(2, Xmodem::Can)
                                                                    : QByteArray(1, Xmodem::Can);
    if (arrived.contains(Xmodem::Nak))
        return QByteArray(1, Xmodem::Nak);
    return {};
}
} // namespace

BootloaderLink::BootloaderLink(SerialLine& line, QString portName, const ProcedureLimits& limits,
                               ProcedureSink& sink, const StopSignal& stop, ChipFacts& facts)
    : m_line(line)
    , m_portName(std::move(portName))
    , m_limits(limits)
    , m_sink(sink)
    , m_stop(stop)
    , m_facts(facts) {}

QByteArray BootloaderLink::read(int size) {
    try {
        return m_line.read(size);
    } catch (const Failure&) {
        failIfStopped();
        const QString text = QStringLiteral("OFFline Serial %1").arg(m_portName);
        diagnostic(text);
        throw Failure(text, FailureCause::LineLost);
    }
}

void BootloaderLink::failIfStopped() const {
    if (m_stop.raised())
        throw Failure(QStringLiteral("Cancelled."), FailureCause::Interrupted);
}

void BootloaderLink::send(const QByteArray& data, std::chrono::milliseconds timeout) {
    m_line.setReadTimeout(timeout);
    try {
        m_line.write(data);
    } catch (const WriteTimeout&) {
    }
}

MacReply BootloaderLink::readMac() {
    m_line.discardInput();
    send(BootFrames::macReadFrame());
    const MacReply reply = MacReply::parse(readReplyLine());
    m_facts.noteFirstMacRead(reply);
    return reply;
}

QString BootloaderLink::readGainReply() {
    m_line.discardInput();
    send(BootFrames::gainReadFrame());
    return readReplyLine();
}

void BootloaderLink::writeGain(const GainTable& table) {
    send(BootFrames::gainWriteFrame(table));
    m_facts.gainAfter = table;
}

// The idle bootloader streams its ready 'C'; one may slip out just before the reply.
QString BootloaderLink::readReplyLine() {
    QByteArray line = m_line.readLine();
    qsizetype ready = 0;
    while (ready < line.size() && line.at(ready) == Xmodem::CrcRequest)
        ++ready;
    QString text = QString::fromUtf8(line.mid(ready));
    text.remove(QChar::ReplacementCharacter);
    return text;
}

void BootloaderLink::waitForBootloader() {
    m_sink.say(QStringLiteral("Wait for a chip to enter the secboot or rom mode ..."),
               QStringLiteral("\r\n"));
    if (!waitForReady({m_limits.syncTimeout, ReadyWait::Ticks::Periodic}))
        throw Failure(QStringLiteral("Waiting for timeout.\r\n"), FailureCause::SyncTimeout);
}

bool BootloaderLink::waitForReady(const ReadyWait& wait) {
    const WaitLimit limit(wait.limit, m_limits.wholeSeconds);
    QElapsedTimer tick;
    tick.start();
    ReadyCounter counter;
    while (!limit.passed()) {
        if (wait.ticks == ReadyWait::Ticks::Periodic && tick.elapsed() > kTickPeriodMs) {
            tick.restart();
            m_sink.reportMessage(QStringLiteral(">"));
        }
        if (wait.betweenReads && feed(counter, wait, wait.betweenReads()))
            return true;
        const QByteArray bytes = read(1);
        if (bytes.isEmpty() && wait.ticks == ReadyWait::Ticks::OnOtherByte)
            m_sink.say(QStringLiteral(">"));
        if (feed(counter, wait, bytes))
            return true;
    }
    return false;
}

bool BootloaderLink::feed(ReadyCounter& counter, const ReadyWait& wait, const QByteArray& bytes) {
    for (const char byte : bytes) {
        const bool ready = counter.feed(byte);
        echo(wait, byte, counter);
        if (ready)
            return true;
        if (byte != Xmodem::CrcRequest && wait.ticks == ReadyWait::Ticks::OnOtherByte)
            m_sink.say(QStringLiteral(">"));
    }
    return false;
}

void BootloaderLink::echo(const ReadyWait& wait, char byte, const ReadyCounter& counter) {
    switch (wait.echo) {
    case ReadyWait::Echo::Counting:
        if (static_cast<unsigned char>(byte) >= 0x80)
            return;
        diagnostic(QString(QLatin1Char(byte)), false);
        if (byte != Xmodem::CrcRequest)
            return;
        diagnostic(QString::number(counter.count()));
        if (counter.ready())
            diagnostic(QString());
        return;
    case ReadyWait::Echo::PChars:
        if (byte == 'P')
            m_sink.say(QStringLiteral("P"));
        return;
    case ReadyWait::Echo::Everything:
        m_sink.say(QString::fromLatin1(&byte, 1));
        return;
    }
}

void BootloaderLink::switchSpeed(UpgradeSpeed speed) {
    m_speed = speed;
    m_facts.speed = speed;
    send(BootFrames::baudRateFrame(speed));
    pauseFor(100ms);
    try {
        m_line.changeSpeed(UpgradeSpeeds::baud(speed));
        m_line.requestLowLatency();
        // What came before the line was at the new speed is stale; what the chip says from
        // here on belongs to the transfer.
        m_line.discardInput();
    } catch (const Failure& failure) {
        diagnostic(QStringLiteral("Open Serial %1 error").arg(m_portName));
        // A closed port is reported as offline by the next read; a remote line still open
        // refused the speed itself, and the transfer must not go on at the wrong one.
        if (m_line.isOpen())
            throw;
    }
    pauseFor(100ms);
    m_sink.say(QStringLiteral("Try %1 baud download file ...").arg(UpgradeSpeeds::text(speed)),
               QStringLiteral("\r\n"));
}

Outcome BootloaderLink::sendImage(const QString& imageFile, const QByteArray& image) {
    m_barSteps = double(image.size()) / Xmodem::LongBlockData + 2;
    m_blocksWritten = 0;
    m_facts.imageSize = image.size();
    diagnostic(QStringLiteral("外部文件"));
    pauseFor(200ms);
    m_sink.say(QStringLiteral("Wait for the chip to be ready ..."), QStringLiteral("\n"));
    waitForReadyAfterSwitch();
    m_startAnswer = answerAmong(readArrived());
    const XmodemSender::SendResult sent = transfer(image);
    const bool transferred = sent.acknowledged();
    pauseFor(1s);
    diagnostic(QString());
    const QString result = QStringLiteral("download \"%1\" file %2")
                               .arg(imageFile, transferred ? "success!" : "fail!");
    m_sink.reportProgress(transferred ? 100 : 0);
    m_sink.say(result, false, QStringLiteral("\r\n") + result + QStringLiteral("\r\n"));
    m_line.flush();
    m_line.discardInput();
    if (transferred)
        return {};
    return Outcome::failed(causeOf(sent.end),
                           result + QStringLiteral(" (") + sent.describe() + QStringLiteral(")"),
                           sent.refusedBlock());
}

void BootloaderLink::waitForReadyAfterSwitch() {
    if (waitForReady({m_limits.readyTimeout, ReadyWait::Ticks::None, ReadyWait::Echo::PChars})) {
        m_sink.say(QStringLiteral("Start the download ..."));
        return;
    }
    throw Failure(QStringLiteral("The chip did not get ready after the switch to %1 baud "
                                 "(no ready signal within %2 s).\r\n")
                      .arg(UpgradeSpeeds::text(m_speed))
                      .arg(m_limits.readyTimeout.count()),
                  FailureCause::SwitchFailed);
}

FailureCause BootloaderLink::causeOf(XmodemSender::SendResult::End end) {
    switch (end) {
    case XmodemSender::SendResult::End::Cancelled:
        return FailureCause::TransferCancelled;
    case XmodemSender::SendResult::End::Silent:
        return FailureCause::LineSilent;
    case XmodemSender::SendResult::End::Acknowledged:
    case XmodemSender::SendResult::End::Refused:
        break;
    }
    return FailureCause::TransferRefused;
}

// What has arrived and was not read yet, without waiting for more.
QByteArray BootloaderLink::readArrived() {
    const std::chrono::milliseconds timeout = m_line.readTimeout();
    m_line.setReadTimeout(0ms);
    QByteArray arrived;
    for (QByteArray bytes = read(int(kMostArrived));
         !bytes.isEmpty() && arrived.size() < kMostArrived; bytes = read(int(kMostArrived)))
        arrived += bytes;
    m_line.setReadTimeout(timeout);
    return arrived;
}

// The chip's answer kept from before the transfer comes first.
QByteArray BootloaderLink::readForTransfer(int size) {
    if (m_startAnswer.isEmpty())
        return read(size);
    const QByteArray bytes = m_startAnswer.left(size);
    m_startAnswer.remove(0, bytes.size());
    return bytes;
}

XmodemSender::SendResult BootloaderLink::transfer(const QByteArray& image) {
    XmodemSender sender([this](int size, XmodemSender::Timeout) { return readForTransfer(size); },
                        [this](const QByteArray& data, XmodemSender::Timeout timeout) {
                            writeBlock(data, timeout);
                        });
    const qint64 size = image.size();
    const auto acknowledged = [this, size](int, int successCount, int) {
        noteAcknowledged(std::min<qint64>(successCount * Xmodem::LongBlockData, size), size);
    };
    QBuffer stream;
    stream.setData(image);
    stream.open(QIODevice::ReadOnly);
    try {
        return sender.send(stream, 16, 60s, false, acknowledged);
    } catch (const Failure&) {
        if (m_stop.raised())
            cancelTransfer();
        throw;
    }
}

void BootloaderLink::noteAcknowledged(qint64 bytes, qint64 imageSize) {
    if (!m_transferClock.isValid())
        m_transferClock.start();
    m_facts.bytesAcknowledged = bytes;
    m_facts.transferSeconds = double(m_transferClock.elapsed()) / 1000;
    m_sink.reportTransfer(bytes, imageSize);
}

// Leaves the chip's receiver in a clean state when we give up half-way.
void BootloaderLink::cancelTransfer() {
    try {
        m_line.write(QByteArray(2, Xmodem::Can));
    } catch (const Failure&) {
    }
}

void BootloaderLink::writeBlock(const QByteArray& data,
                                std::optional<std::chrono::milliseconds> timeout) {
    m_line.setReadTimeout(timeout.value_or(1s));
    try {
        m_line.write(data);
    } catch (const WriteTimeout&) {
        return;
    }
    ++m_blocksWritten;
    m_sink.reportProgress(int(m_blocksWritten * 100 / m_barSteps));
}
