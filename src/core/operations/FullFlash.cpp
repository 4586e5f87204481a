#include "operations/FullFlash.h"

#include "Diagnostics.h"
#include "link/BootloaderEntry.h"
#include "operations/FlashSteps.h"
#include "operations/SpeedFallback.h"

using namespace std::chrono_literals;

void FullFlash::checkRequest() {
    if (m_request.options.keepGain)
        return;
    try {
        m_gain = GainTable::fromText(m_request.gain);
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("The gain table is malformed, nothing was written: ") +
                          failure.text(),
                      FailureCause::RequestRefused);
    }
}

Outcome FullFlash::run(BootloaderLink& link) {
    diagnostic(QStringLiteral("Write flash   ..."));
    const MacReply mac = *BootloaderEntry::enter(link, BootloaderEntry::Way::SoftReset);
    if (alreadyFlashed(link, mac))
        return {};
    // No reply means no secure-boot stage: the flash goes on, and the log says so.
    if (!mac.answered())
        link.sink().reportMessage(QStringLiteral("The chip did not answer the MAC read.\r\n"));
    FlashSteps steps(link);
    const QString oldGain = steps.showGain();
    const QString gainRefusal =
        m_gain ? steps.backUpAndWriteGain(*m_gain, mac, oldGain, m_request.options.gainBackupPath)
               : QString();
    link.pauseFor(100ms);
    if (m_request.options.eraseFlash) {
        steps.eraseFlash();
        diagnostic(QStringLiteral("erase flash"));
    }
    // A full flash always starts with the soft reset, so any try may start with it again.
    const Outcome transfer =
        SpeedFallback(link, m_request.options.fallback)
            .run(m_request.speed, [&](UpgradeSpeed speed) {
                return steps.writeImageAfterSecureBoot(speed, m_request.imageFile, m_image);
            });
    if (!transfer.succeeded() || gainRefusal.isEmpty())
        return transfer;
    return gainNotWritten(link, gainRefusal);
}

// The image stays written; the table the user asked for is not, so the board has failed.
Outcome FullFlash::gainNotWritten(BootloaderLink& link, const QString& reason) {
    link.sink().reportMessage(QStringLiteral("The image was written, the gain table was not: ") +
                              reason.trimmed() + QStringLiteral("\r\n"));
    return Outcome::failed(FailureCause::GainNotWritten,
                           QStringLiteral("gain not written: ") + reason.trimmed());
}
