/*
 * Carries out the single steps on a chip in its bootloader, all over the BootLink it is given. The
 * MAC reply tells the stage and steers the erases and writes: write_flash needs the secure boot
 * gone, write_img needs it present. Both then share writeImage, which switches the speed and
 * transfers the image. A step that cannot go on throws a Failure; a false result means that the
 * backup or the transfer failed.
 */
#include "FlashSteps.h"

#include "BootCommands.h"
#include "BootFrames.h"
#include "Diagnostics.h"
#include "GainBackup.h"
#include "ReadyCounter.h"
#include "ResetSync.h"
#include "WaitLimit.h"

using namespace std::chrono_literals;

namespace {
constexpr int kShownGain = 56; // the first 28 bytes of the table, as hex
// Where the shown part of the table starts in the frame's hex text, counted in characters, not
// bytes.
constexpr int kGainFrameTable = 18;
} // namespace

FlashSteps::FlashSteps(BootLink& link)
    : m_link(link) {}

bool FlashSteps::isSecboot() {
    // Each call sends a new MAC read and also reports the reply to the sink, so the test is not
    // free of side effects.
    return readMacLine(m_link).contains(QLatin1String("MAC"));
}

QString FlashSteps::getGain() {
    const QString reply = BootCommands(m_link.line()).getGain();
    m_link.sink().reportMessage(QStringLiteral("old gain: ") +
                                reply.mid(BootCommands::GainReplyPrefix, kShownGain) +
                                QStringLiteral("\n"));
    return reply;
}

void FlashSteps::setGain(const QString& gainText) {
    const QString frameHex = BootCommands(m_link.line()).setGain(gainText);
    diagnostic(gainText);
    diagnostic(frameHex);
    m_link.sink().reportMessage(QStringLiteral("new gain: ") +
                                frameHex.mid(kGainFrameTable, kShownGain) + QStringLiteral("\n"));
}

bool FlashSteps::backUpAndSetGain(const QString& gainText, const QString& macLine,
                                  const QString& oldGainLine, const QString& backupPath) {
    try {
        // The backup must come before setGain, which replaces the table on the chip. The return in
        // the handler is what keeps the write from happening without a backup.
        GainBackup::append(backupPath, macLine, oldGainLine);
    } catch (const Failure& failure) {
        show(failure.text(),
             QStringLiteral("Gain not written: ") + failure.text() + QStringLiteral("\r\n"));
        return false;
    }
    setGain(gainText);
    return true;
}

void FlashSteps::erase_flash() {
    if (isSecboot())
        erase_secboot();
    // Drops any 'C' characters still waiting from before the erase; four of them in a row would
    // otherwise end waitForEraseEnd at once.
    m_link.line().discardInput();
    BootCommands(m_link.line()).putc(BootFrames::flashEraseFrame());
    show(QStringLiteral("Please wait for Erase flash ..."),
         QStringLiteral("Please wait for Erase flash ...\r\n"));
    if (!waitForEraseEnd(true))
        throw Failure(QStringLiteral("Erase flash fail timeout..\r\n"));
    show(QStringLiteral("Erase flash ok"), QStringLiteral("\nErase flash ok.\n"));
}

void FlashSteps::erase_secboot() {
    diagnostic(QStringLiteral("Erase secboot ..."));
    m_link.line().discardInput();
    BootCommands(m_link.line()).putc(BootFrames::secureBootEraseFrame());
    m_link.pauseFor(100ms);
    if (!waitForEraseEnd(false))
        throw Failure(QStringLiteral("Erase secboot fail timeout.\r\n"));
    show(QStringLiteral("Erase secboot ok"), QStringLiteral("\nErase secboot ok.\n"));
}

bool FlashSteps::write_flash(const QString& speed, const QString& imageFile,
                             const QByteArray& image) {
    if (isSecboot())
        erase_secboot();
    // The second test asks the chip again after the erase: if it still answers with "MAC", the
    // image is not sent.
    if (isSecboot()) {
        diagnostic(QStringLiteral("Unknow error"));
        throw Failure(QStringLiteral("Unknow error.\r\n"));
    }
    return writeImage(speed, imageFile, image);
}

bool FlashSteps::write_img(const QString& speed, const QString& imageFile,
                           const QByteArray& image) {
    // The opposite condition to write_flash: the chip must still answer with "MAC", and nothing is
    // erased first.
    if (isSecboot())
        return writeImage(speed, imageFile, image);
    diagnostic(QStringLiteral("Secboot corrupted !!!"));
    diagnostic(QStringLiteral("Please make_flash and upload '.fls' file!!!"));
    m_link.sink().reportMessage(QStringLiteral("'Secboot corrupted !!!.\r\n"));
    throw Failure(QStringLiteral("Please make_flash and upload '.fls' file!!!.\r\n"));
}

bool FlashSteps::writeImage(const QString& speed, const QString& imageFile,
                            const QByteArray& image) {
    m_link.try_change_baud_speed(speed);
    return m_link.loadfirmware(imageFile, image);
}

// An erase keeps the ready stream quiet until it ends; each read's result is shown.
bool FlashSteps::waitForEraseEnd(bool tickOnOther) {
    const WaitLimit limit(m_link.limits().eraseTimeout, m_link.limits().wholeSeconds);
    int count = 0;
    while (!limit.passed()) {
        const QByteArray bytes = m_link.getc(1);
        const QString result = QString::fromLatin1(bytes);
        if (!result.isEmpty())
            show(result, result, false);
        if (result == QLatin1String("C")) {
            // The fourth 'C' in a row ends the wait; an empty read or any other character sets the
            // count back to 0. With tickOnOther each such read also shows a ">", so silence during
            // the flash erase is visible as progress.
            if (++count > ReadyCounter::CsBeforeReady)
                return true;
            continue;
        }
        count = 0;
        if (tickOnOther)
            show(QStringLiteral(">"), QStringLiteral(">"), false);
    }
    return false;
}

void FlashSteps::show(const QString& diagnosticText, const QString& logText, bool endLine) {
    diagnostic(diagnosticText, endLine);
    m_link.sink().reportMessage(logText);
}
