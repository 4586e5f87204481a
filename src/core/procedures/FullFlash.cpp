/*
 * Runs the full flash in a fixed order: reset into the bootloader, read the old gain table, back
 * it up and write the new one, erase the flash if asked, then write the image. The old table is
 * read and shown even when it is to be kept.
 */
#include "FullFlash.h"

#include "BootFrames.h"
#include "BootLink.h"
#include "Diagnostics.h"
#include "FlashSteps.h"
#include "ResetSync.h"

using namespace std::chrono_literals;

void FullFlash::checkRequest() const {
    if (m_request.options.keepGain)
        return;
    try {
        BootFrames::gainWriteFrameHex(m_request.gain);
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("The gain table is malformed, nothing was written: ") +
                      failure.text());
    }
}

Worker::Outcome FullFlash::run(SerialLine& line) {
    BootLink link(line, m_request.portName, m_limits, m_sink, m_stop);
    diagnostic(QStringLiteral("Write flash   ..."));
    const QString mac = ResetSync(link).sync_Reset();
    FlashSteps steps(link);
    const QString oldGain = steps.getGain();
    // The result is not used: when the backup fails, the new table is skipped and the flash goes
    // on.
    if (!m_request.options.keepGain)
        steps.backUpAndSetGain(m_request.gain, mac, oldGain, m_request.options.gainBackupPath);
    link.pauseFor(100ms);
    if (m_request.options.eraseFlash) {
        steps.erase_flash();
        diagnostic(QStringLiteral("erase flash"));
    }
    return steps.write_flash(m_request.upgradeBaud, m_request.imageFile, m_image)
               ? Worker::Outcome::Success
               : Worker::Outcome::TransferFailed;
}
