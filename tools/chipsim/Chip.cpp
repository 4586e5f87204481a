#include "Chip.h"

#include "ControlBytes.h"

#include <QCryptographicHash>
#include <QFile>
#include <cstdio>

namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

constexpr auto kReopenWindow = 300ms; // a close and open this close is the host's port swap
constexpr auto kAfterImageQuiet = 3s; // the host reopens its console after an image
constexpr auto kStallLimit = 500ms;   // a frame or block silent this long is dropped
constexpr auto kTooFastRestart = 2s;  // without a valid block, the chip's watchdog restarts it
constexpr auto kAskInterval = 1s;     // a plain receiver asks for a transfer this often
// The host switches 100 ms after its baud-rate frame and reads again 300 ms after it: an answer
// in between has the new speed on both sides and waits, unread, in the host's input. A host on
// a local port shows its switch by reopening the port, and is answered just after (once it has
// dropped what came before its switch).
constexpr auto kSwitchAnswerDelay = 200ms;
constexpr auto kSwitchAnswerAfterReopen = 100ms;

} // namespace

Chip::Chip(const ChipOptions& options, PacedLine& line)
    : m_options(options)
    , m_line(line)
    , m_console(*this, !options.faults.ignoreEsc)
    , m_bootloader(*this, options)
    , m_plain(*this, options)
    , m_badLine(options.line)
    , m_floodPending(options.consoleFlood.has_value()) {}

void Chip::run(const std::atomic<bool>& stop, const sigset_t* waitMask) {
    m_now = steady_clock::now();
    if (m_options.xmodemOnly)
        enterXmodemOnly();
    else if (m_options.startInBootloader)
        enterBootloader();
    else
        enterConsole();
    while (!stop.load() && !m_vanished) {
        const TimePoint now = steady_clock::now();
        handleHostChanges(now);
        // Input is handled in bursts: what came before a due timer goes first, so a block
        // that has begun stops the ready stream and an ESC counts only within its window.
        handleInput(std::min(now, nextTimer()));
        handleTimers(now);
        // The rest is taken at once, ahead of its time: answers carry the time of the byte
        // that caused them, so only their sending waits, not the work of making them.
        handleInput(TimePoint::max());
        if (m_vanished)
            break;
        m_line.flush(now);
        checkFloodDone();
        m_line.wait(nextWake(), waitMask);
    }
}

void Chip::send(const QByteArray& bytes) {
    const bool answer = m_mode == Mode::Bootloader || m_mode == Mode::XmodemOnly;
    const TimePoint at = answer ? m_now + m_badLine.answerDelay() : m_now;
    m_line.send(m_badLine.toHost(bytes), at);
}

void Chip::report(const QString& event) {
    const QByteArray line = event.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void Chip::setBaud(quint32 baud) {
    if (m_options.pace && baud > 0)
        m_line.setBaud(baud);
    m_badLine.setBaud(baud);
    if (m_badLine.tooFast())
        m_stallTimer.start(m_now + kTooFastRestart);
    else
        m_stallTimer.stop();
}

void Chip::handleHostChanges(TimePoint now) {
    m_now = now;
    for (const PacedLine::HostChange change : m_line.takeHostChanges()) {
        if (change == PacedLine::HostChange::Opened) {
            hostOpened(now);
            continue;
        }
        report(QStringLiteral("host closed"));
        m_hostClosedAt = now;
    }
}

void Chip::hostOpened(TimePoint now) {
    report(QStringLiteral("host open"));
    const bool swapped = m_hostClosedAt && now - *m_hostClosedAt <= kReopenWindow;
    if (m_mode == Mode::Bootloader) {
        m_bootloader.restartReadyStream(); // a new wait: show it the noise again
        if (m_switchTimer.armed())
            m_switchTimer.start(now + kSwitchAnswerAfterReopen);
    } else if (m_mode == Mode::XmodemOnly) {
        m_plain.askForTransfer();
        m_readyTimer.start(now + kAskInterval, kAskInterval);
    } else if (m_mode == Mode::Console && recentlyReceivedImage(now)) {
        send(m_imageBanner); // what a restarted chip would print for the host's new console
    } else if (m_mode == Mode::Console && m_options.bootOnReopen && swapped) {
        enterBootloader();
    }
    if (m_floodPending && m_mode == Mode::Console) {
        m_floodPending = false;
        m_floodRunning = true;
        m_console.sendFlood(*m_options.consoleFlood);
    }
}

bool Chip::recentlyReceivedImage(TimePoint now) const {
    return m_imageAt && now - *m_imageAt < kAfterImageQuiet;
}

void Chip::handleInput(TimePoint now) {
    for (const PacedLine::Byte& byte : m_badLine.fromHost(m_line.takeInput(now))) {
        m_now = byte.at;
        m_lastInput = byte.at;
        handleByte(byte.value);
        if (m_vanished)
            return;
    }
}

void Chip::handleByte(quint8 byte) {
    switch (m_mode) {
    case Mode::Console:
        consoleByte(byte);
        break;
    case Mode::Booting:
        if (byte == ControlBytes::ESC && !m_options.faults.ignoreEsc) {
            report(QStringLiteral("esc"));
            enterBootloader();
        }
        break;
    case Mode::Bootloader:
        bootloaderByte(byte);
        break;
    case Mode::Restarting:
        break; // nobody listens while the chip restarts
    case Mode::XmodemOnly:
        plainByte(byte);
        break;
    }
}

void Chip::consoleByte(quint8 byte) {
    // A host that missed the ACK of its EOT sends it again; a receiver answers it again.
    if (byte == ControlBytes::EOT && recentlyReceivedImage(m_now)) {
        report(QStringLiteral("repeat eot"));
        send(QByteArray(1, char(ControlBytes::ACK)));
        return;
    }
    switch (m_console.feed(byte)) {
    case ConsoleMode::Request::None:
        break;
    case ConsoleMode::Request::Bootloader:
        report(QStringLiteral("esc"));
        enterBootloader();
        break;
    case ConsoleMode::Request::SoftReset:
        restart(QStringLiteral("soft"));
        break;
    }
}

void Chip::bootloaderByte(quint8 byte) {
    switch (m_bootloader.feed(byte)) {
    case Bootloader::Outcome::Waiting:
        break;
    case Bootloader::Outcome::ImageReceived:
        finishImage(m_bootloader.image());
        break;
    case Bootloader::Outcome::Vanish:
        vanish();
        break;
    case Bootloader::Outcome::EraseStarted:
        m_eraseTimer.start(m_now + m_options.eraseTime);
        break;
    case Bootloader::Outcome::Switched:
        m_switchTimer.start(m_now + kSwitchAnswerDelay);
        break;
    }
}

void Chip::plainByte(quint8 byte) {
    switch (m_plain.feed(byte)) {
    case PlainReceiver::Outcome::Receiving:
        break;
    case PlainReceiver::Outcome::ImageReceived:
        finishImage(m_plain.image());
        break;
    case PlainReceiver::Outcome::Vanish:
        vanish();
        break;
    }
}

void Chip::handleTimers(TimePoint now) {
    m_now = now;
    if (m_consoleTimer.due(now))
        m_console.sendLine();
    if (m_readyTimer.due(now))
        readyTick();
    if (m_bootTimer.due(now))
        bootStep();
    if (m_eraseTimer.due(now))
        m_bootloader.finishErase();
    if (m_stallTimer.due(now))
        restart(QStringLiteral("stalled"));
    if (m_switchTimer.due(now) && m_mode == Mode::Bootloader)
        m_bootloader.answerSwitch();
    if (midMessage() && now - m_lastInput >= kStallLimit)
        abandonPartial();
}

void Chip::readyTick() {
    if (m_mode == Mode::XmodemOnly)
        m_plain.askForTransfer();
    else
        m_bootloader.readyTick(m_line.hostHasReadAll());
}

bool Chip::midMessage() const {
    if (m_mode == Mode::XmodemOnly)
        return m_plain.midMessage();
    return m_mode == Mode::Bootloader && m_bootloader.midMessage();
}

void Chip::abandonPartial() {
    if (m_mode == Mode::XmodemOnly)
        m_plain.abandonPartial();
    else
        m_bootloader.abandonPartial();
}

void Chip::checkFloodDone() {
    if (m_floodRunning && m_line.sendIdle()) {
        m_floodRunning = false;
        report(QStringLiteral("flood done"));
    }
}

void Chip::enterBootloader() {
    m_mode = Mode::Bootloader;
    report(QStringLiteral("mode bootloader"));
    m_consoleTimer.stop();
    m_bootTimer.stop();
    m_eraseTimer.stop();
    m_bootloader.enter();
    m_readyTimer.start(m_now, m_options.readyInterval);
}

void Chip::enterConsole() {
    m_mode = Mode::Console;
    report(QStringLiteral("mode console"));
    setBaud(m_options.consoleBaud);
    m_readyTimer.stop();
    m_bootTimer.stop();
    m_eraseTimer.stop();
    m_console.restart();
    if (!m_options.consoleFlood)
        m_consoleTimer.start(m_now + m_options.consoleInterval, m_options.consoleInterval);
}

// Whatever ran stops; the boot code listens for ESC at the console speed for a moment.
void Chip::enterXmodemOnly() {
    m_mode = Mode::XmodemOnly;
    report(QStringLiteral("mode xmodem"));
    setBaud(m_options.consoleBaud);
}

void Chip::restart(const QString& reason) {
    m_mode = Mode::Booting;
    report(QStringLiteral("restart ") + reason);
    setBaud(m_options.consoleBaud);
    m_consoleTimer.stop();
    m_readyTimer.stop();
    m_eraseTimer.stop();
    m_bootTimer.start(m_now + m_options.escWindow);
}

void Chip::bootStep() {
    if (m_mode == Mode::Restarting) {
        restart(QStringLiteral("transfer"));
        return;
    }
    enterConsole();
    m_console.sendBanner();
}

void Chip::finishImage(const QByteArray& image) {
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    if (!m_options.imageOut.isEmpty()) {
        QFile file(m_options.imageOut);
        if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
            std::fprintf(stderr, "cannot write image to %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
    }
    report(QStringLiteral("image %1 bytes sha256 %2").arg(image.size()).arg(sha));
    m_imageBanner = QStringLiteral("image received: %1 bytes, sha256 %2\r\n")
                        .arg(image.size())
                        .arg(sha)
                        .toUtf8();
    m_imageAt = m_now;
    if (m_mode == Mode::XmodemOnly) {
        m_readyTimer.stop();
        return;
    }
    if (m_options.bootAfterTransfer) {
        m_mode = Mode::Restarting;
        m_readyTimer.stop();
        m_bootTimer.start(m_now + m_options.bootAfterTransferDelay);
        return;
    }
    enterConsole();
    send(m_imageBanner);
}

void Chip::vanish() {
    m_line.close();
    m_readyTimer.stop();
    m_consoleTimer.stop();
    m_bootTimer.stop();
    m_eraseTimer.stop();
    m_stallTimer.stop();
    report(QStringLiteral("vanished"));
    m_vanished = true;
}

Chip::TimePoint Chip::nextTimer() const {
    return std::min({m_readyTimer.next(), m_bootTimer.next(), m_eraseTimer.next(),
                     m_stallTimer.next(), m_switchTimer.next()});
}

Chip::TimePoint Chip::nextWake() const {
    TimePoint wake = std::min({m_line.nextDeadline(), m_consoleTimer.next(), nextTimer()});
    if (midMessage())
        wake = std::min(wake, m_lastInput + kStallLimit);
    return wake;
}
