/*
 * Acts on the bytes a host sends to the bootloader and keeps up its ready stream. feed() hands
 * each byte to the frame parser or to an XMODEM receiver, and a good frame goes on to execute().
 * The returned Outcome tells the chip what to arrange: a timer that later calls finishErase() or
 * answerSwitch(), the end of an image, or closing the line. m_receiving, m_hung, m_quiet and
 * m_erasing each hold back readyTick(), and enter() clears them all.
 */
#include "Bootloader.h"

#include "ControlBytes.h"

#include <QtEndian>

using namespace ControlBytes;

namespace {

constexpr quint32 kBaudRate = 0x31;
constexpr quint32 kFlashErase = 0x32;
constexpr quint32 kGainWrite = 0x35;
constexpr quint32 kGainRead = 0x36;
constexpr quint32 kMacRead = 0x38;
constexpr quint32 kSecbootErase = 0x3F;

// CAN is tested first, so a refusal wins over checksum mode when both options are set.
QByteArray readyTail(const ChipOptions& options) {
    if (options.faults.canAtStart)
        return QByteArray(2, char(CAN));
    return options.checksumMode ? QByteArray(1, char(NAK)) : QByteArray();
}

ReadyStream::Noise readyNoise(const FaultPlan& faults) {
    if (faults.pChars && faults.garbage)
        return ReadyStream::Noise::Both;
    if (faults.pChars)
        return ReadyStream::Noise::PChars;
    return faults.garbage ? ReadyStream::Noise::Garbage : ReadyStream::Noise::None;
}

// The table the tool writes at first start: three runs of 74 66 74 60 and 24 bytes of 74.
QByteArray defaultGain() {
    // Each run is 4 + 24 = 28 bytes, so the table has 84 bytes and a gain read answers with 168
    // hex digits until a gain write replaces it.
    const QByteArray run = QByteArray::fromHex("74667460") + QByteArray(24, 0x74);
    return run + run + run;
}

} // namespace

// Keeps references to io and options, so both must outlive this object. The ready stream's tail
// and noise are settled here; the other faults are looked up when they matter.
Bootloader::Bootloader(ChipIo& io, const ChipOptions& options)
    : m_io(io)
    , m_options(options)
    , m_ready(readyTail(options), readyNoise(options.faults))
    , m_secureBoot(!options.romStage)
    , m_gain(defaultGain()) {}

// The stage and the gain table live in flash: they outlast a restart.
void Bootloader::enter() {
    m_frames.abandon();
    m_receiving = false;
    m_hung = false;
    m_quiet = false;
    // A checksum request made after an earlier speed switch must not decide the mode of the next
    // session's transfer.
    m_checksumAsked = false;
    m_erasing = Erase::None;
    restartReadyStream();
}

Bootloader::Outcome Bootloader::feed(quint8 byte) {
    if (m_hung)
        return Outcome::Waiting;
    // During a transfer the frame parser sees nothing, so a data byte equal to kStart cannot open
    // a command frame.
    if (m_receiving)
        return feedXmodem(byte);
    // Inside a frame busy() keeps the byte here, even if it would otherwise start a transfer.
    if (m_frames.busy() || byte == FrameParser::kStart) {
        const FrameParser::Result result = m_frames.feed(byte);
        if (result.kind == FrameParser::Result::Kind::Bad)
            m_io.report(QStringLiteral("bad-frame %1 %2")
                            .arg(result.problem, QString::fromLatin1(result.frame.toHex())));
        if (result.kind == FrameParser::Result::Kind::Good)
            return execute(result.frame);
        return Outcome::Waiting;
    }
    if (!XmodemReceiver::startsTransfer(byte))
        return Outcome::Waiting; // ESC floods and other noise while waiting
    m_receiving = true;
    // Each transfer gets a new receiver, which also discards the image of the one before.
    m_xmodem = std::make_unique<XmodemReceiver>(m_io, m_options.faults,
                                                m_options.checksumMode || m_checksumAsked);
    m_xmodem->reportStart();
    // The byte that opened the transfer belongs to its first block, so the receiver must get it
    // too.
    return feedXmodem(byte);
}

Bootloader::Outcome Bootloader::feedXmodem(quint8 byte) {
    switch (m_xmodem->feed(byte)) {
    case XmodemReceiver::Outcome::Receiving:
        return Outcome::Waiting;
    case XmodemReceiver::Outcome::Cancelled:
        m_receiving = false;
        restartReadyStream();
        return Outcome::Waiting;
    case XmodemReceiver::Outcome::Finished:
        // m_xmodem stays alive, because the chip fetches image() after this outcome.
        m_receiving = false;
        return Outcome::ImageReceived;
    case XmodemReceiver::Outcome::Vanish:
        return Outcome::Vanish;
    }
    return Outcome::Waiting;
}

Bootloader::Outcome Bootloader::execute(const QByteArray& frame) {
    m_io.report(QStringLiteral("frame ") + QString::fromLatin1(frame.toHex()));
    const quint32 command = FrameParser::commandWord(frame);
    const QByteArray arguments = FrameParser::arguments(frame);
    switch (command) {
    case kBaudRate: {
        const quint32 baud = qFromLittleEndian<quint32>(arguments.constData());
        m_io.report(QStringLiteral("baud %1").arg(baud));
        m_io.setBaud(baud);
        restartReadyStream();
        m_hung = m_options.faults.silentAfterSwitch;
        // With Paced, the restarted ready stream is the only answer; otherwise the chip arms a
        // timer that leads to answerSwitch().
        if (m_options.faults.switchAnswer != FaultPlan::SwitchAnswer::Paced)
            return Outcome::Switched;
        break;
    }
    case kFlashErase:
        m_io.report(QStringLiteral("erase flash"));
        return startErase(Erase::Flash);
    case kSecbootErase:
        m_io.report(QStringLiteral("erase secboot"));
        return startErase(Erase::Secboot);
    case kGainWrite:
        m_gain = arguments;
        m_io.report(QStringLiteral("gain-write ") + QString::fromLatin1(m_gain.toHex()));
        break;
    case kGainRead:
        m_io.report(QStringLiteral("gain-read"));
        m_io.send("G:" + m_gain.toHex().toUpper() + "\n");
        break;
    case kMacRead:
        m_io.report(QStringLiteral("mac"));
        sendMac();
        break;
    default:
        m_io.report(QStringLiteral("command %1 unknown").arg(command, 8, 16, QLatin1Char('0')));
    }
    return Outcome::Waiting;
}

// The host tells the stages apart by the "MAC" label alone.
void Bootloader::sendMac() {
    if (m_options.faults.noMacReply)
        return;
    const QByteArray label = m_secureBoot ? "MAC:" : "ROM:";
    m_io.send(label + m_options.mac + "\n");
}

Bootloader::Outcome Bootloader::startErase(Erase erase) {
    if (m_options.faults.vanishDuringErase)
        return Outcome::Vanish;
    m_erasing = erase;
    // When the erase never ends, Waiting keeps the chip from arming its erase timer, and m_erasing
    // stays set and blocks the ready stream until enter().
    return m_options.faults.eraseNeverEnds ? Outcome::Waiting : Outcome::EraseStarted;
}

void Bootloader::finishErase() {
    const bool secboot = m_erasing == Erase::Secboot;
    m_erasing = Erase::None;
    m_io.report(secboot ? QStringLiteral("erase done secboot")
                        : QStringLiteral("erase done flash"));
    // Only a secure-boot erase changes the stage, and nothing here leads back from ROM to secure
    // boot.
    if (secboot && m_secureBoot && !m_options.faults.secbootEraseFails) {
        m_secureBoot = false;
        m_io.report(QStringLiteral("stage rom"));
    }
    restartReadyStream();
}

void Bootloader::answerSwitch() {
    const bool cancel = m_options.faults.switchAnswer == FaultPlan::SwitchAnswer::Cancel;
    m_io.report(cancel ? QStringLiteral("switch answered cancel")
                       : QStringLiteral("switch answered checksum"));
    m_io.send(QByteArray(4, 'C') + (cancel ? QByteArray(2, char(CAN)) : QByteArray(1, char(NAK))));
    // This stops the ready stream only: feed() still accepts a transfer, which m_checksumAsked
    // then switches to checksum blocks.
    m_quiet = true;
    m_checksumAsked = !cancel;
}

void Bootloader::readyTick(bool hostCaughtUp) {
    // Returning before the pacer is ticked means that held-back ticks do not count towards its
    // pacing.
    if (m_receiving || m_hung || m_quiet || m_erasing != Erase::None || m_options.faults.silent)
        return;
    if (m_pacer.tick(hostCaughtUp))
        m_io.send(QByteArray(1, char(m_ready.next())));
}

void Bootloader::restartReadyStream() {
    m_ready.restart();
    m_pacer.restart();
}

bool Bootloader::midMessage() const {
    // m_receiving is set only together with a receiver, so the pointer is valid here.
    return m_frames.busy() || (m_receiving && m_xmodem->midBlock());
}

// Called when the line has stalled in mid-message. A dropped frame is reported with its bytes so
// far; a dropped block leaves the transfer itself running.
void Bootloader::abandonPartial() {
    if (m_frames.busy())
        m_io.report(QStringLiteral("bad-frame short ") +
                    QString::fromLatin1(m_frames.abandon().toHex()));
    else if (m_receiving)
        m_xmodem->abandonBlock();
}

QByteArray Bootloader::image() const {
    return m_xmodem ? m_xmodem->image() : QByteArray();
}
