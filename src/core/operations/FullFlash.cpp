#include "FullFlash.h"

#include "BootloaderEntry.h"
#include "Diagnostics.h"
#include "FlashSteps.h"

using namespace std::chrono_literals;

void FullFlash::checkRequest() {
    if (m_request.options.keepGain)
        return;
    try {
        m_gain = GainTable::fromText(m_request.gain);
    } catch (const Failure& failure) {
        throw Failure(QStringLiteral("The gain table is malformed, nothing was written: ") +
                      failure.text());
    }
}

Outcome FullFlash::run(BootloaderLink& link) {
    diagnostic(QStringLiteral("Write flash   ..."));
    const MacReply mac = *BootloaderEntry::enter(link, BootloaderEntry::Way::SoftReset);
    if (alreadyFlashed(link, mac))
        return Outcome::Success;
    FlashSteps steps(link);
    const QString oldGain = steps.showGain();
    if (m_gain)
        steps.backUpAndWriteGain(*m_gain, mac, oldGain, m_request.options.gainBackupPath);
    link.pauseFor(100ms);
    if (m_request.options.eraseFlash) {
        steps.eraseFlash();
        diagnostic(QStringLiteral("erase flash"));
    }
    return steps.writeImageAfterSecureBoot(m_request.speed, m_request.imageFile, m_image)
               ? Outcome::Success
               : Outcome::TransferFailed;
}
