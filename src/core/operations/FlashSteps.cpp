/*
 * Carries out the single steps of a flash over a borrowed link, which must outlive the object. No
 * state is kept between steps: the chip's stage is read again whenever a step depends on it. The
 * caller sets the order: showGain() comes before the backup, because the reply line it returns is
 * what the backup stores, and the erases come before the image. Failures that end the run are
 * thrown, while a failed backup comes back as text.
 */
#include "operations/FlashSteps.h"

#include "Diagnostics.h"
#include "link/BootFrames.h"
#include "operations/GainBackup.h"

using namespace std::chrono_literals;

namespace {
// Why a secure-boot erase that did not take ends the procedure.
Failure secureBootStays() {
    return Failure(QStringLiteral("The secure-boot stage is still there after its erase: the "
                                  "chip still answers the MAC read with \"MAC\".\r\n"),
                   FailureCause::SecureBootStuck);
}
} // namespace

FlashSteps::FlashSteps(BootloaderLink& link)
    : m_link(link) {}

bool FlashSteps::inSecureBoot() {
    return m_link.readMac().stage() == ChipStage::SecureBoot;
}

QString FlashSteps::showGain() {
    const QString reply = m_link.readGainReply();
    const std::optional<GainTable> table = GainTable::fromReply(reply);
    // The first table that parses stays recorded as the one before; a later call, perhaps after a
    // write, does not replace it. A reply that does not parse is still shown and returned.
    if (table && !m_link.facts().gainBefore)
        m_link.facts().gainBefore = table;
    const QString shown = table ? table->shownInLog() : GainTable::shownInLog(reply);
    m_link.sink().reportMessage(QStringLiteral("old gain: ") + shown + QStringLiteral("\n"));
    return reply;
}

void FlashSteps::writeGain(const GainTable& table) {
    m_link.writeGain(table);
    diagnostic(table.text());
    diagnostic(QString::fromLatin1(BootFrames::gainWriteFrame(table).toHex().toUpper()));
    m_link.sink().reportMessage(QStringLiteral("new gain: ") + table.shownInLog() +
                                QStringLiteral("\n"));
}

QString FlashSteps::backUpAndWriteGain(const GainTable& table, const MacReply& mac,
                                       const QString& oldGainReply, const QString& backupPath) {
    // Only the append is inside the try, so a Failure from the write itself reaches the caller as
    // an exception. A failed backup returns its reason instead: GainWriteJob fails on it at once,
    // FullFlash still writes the image and reports it afterwards.
    try {
        GainBackup::append(backupPath, mac, oldGainReply);
    } catch (const Failure& failure) {
        m_link.sink().say(failure.text(), true,
                          QStringLiteral("Gain not written: ") + failure.text() +
                              QStringLiteral("\r\n"));
        return failure.text();
    }
    writeGain(table);
    return {};
}

void FlashSteps::eraseFlash() {
    if (inSecureBoot())
        eraseSecureBoot();
    // Input is dropped before the erase is sent, since ready bytes left over from earlier could be
    // taken for the end of the erase.
    m_link.line().discardInput();
    m_link.send(BootFrames::flashEraseFrame());
    m_link.sink().say(QStringLiteral("Please wait for Erase flash ..."), QStringLiteral("\r\n"));
    if (!waitForEraseEnd(ReadyWait::Ticks::OnOtherByte))
        throw Failure(QStringLiteral("Erase flash fail timeout..\r\n"), FailureCause::EraseFailed);
    m_link.sink().say(QStringLiteral("Erase flash ok"), true,
                      QStringLiteral("\nErase flash ok.\n"));
}

void FlashSteps::requireSecureBootGone() {
    if (inSecureBoot())
        throw secureBootStays();
}

void FlashSteps::eraseSecureBoot() {
    diagnostic(QStringLiteral("Erase secboot ..."));
    m_link.line().discardInput();
    m_link.send(BootFrames::secureBootEraseFrame());
    m_link.pauseFor(100ms);
    if (!waitForEraseEnd(ReadyWait::Ticks::None))
        throw Failure(QStringLiteral("Erase secboot fail timeout.\r\n"), FailureCause::EraseFailed);
    m_link.sink().say(QStringLiteral("Erase secboot ok"), true,
                      QStringLiteral("\nErase secboot ok.\n"));
}

Outcome FlashSteps::writeImageAfterSecureBoot(UpgradeSpeed speed, const QString& imageFile,
                                              const QByteArray& image) {
    // Each speed attempt comes through here, so a retry skips the erase when the stage is already
    // gone. The second read below is what proves an erase worked.
    if (inSecureBoot())
        eraseSecureBoot();
    if (inSecureBoot()) {
        m_link.sink().say(QStringLiteral("Unknow error"), true,
                          QStringLiteral("Unknow error.\r\n"));
        throw secureBootStays();
    }
    return writeImage(speed, imageFile, image);
}

Outcome FlashSteps::writeImageIntoSecureBoot(UpgradeSpeed speed, const QString& imageFile,
                                             const QByteArray& image) {
    if (inSecureBoot())
        return writeImage(speed, imageFile, image);
    diagnostic(QStringLiteral("Secboot corrupted !!!"));
    m_link.sink().say(QStringLiteral("Please make_flash and upload '.fls' file!!!"), true,
                      QStringLiteral("'Secboot corrupted !!!.\r\n"));
    throw Failure(QStringLiteral("Please make_flash and upload '.fls' file!!!.\r\n"),
                  FailureCause::SecureBootMissing);
}

Outcome FlashSteps::writeImage(UpgradeSpeed speed, const QString& imageFile,
                               const QByteArray& image) {
    // The switch comes after the callers' MAC reads, which therefore run at the speed the link had
    // before.
    m_link.switchSpeed(speed);
    return m_link.sendImage(imageFile, image);
}

// An erase keeps the ready stream quiet until it ends; each read's result is shown.
bool FlashSteps::waitForEraseEnd(ReadyWait::Ticks ticks) {
    return m_link.waitForReady({m_link.limits().eraseTimeout, ticks, ReadyWait::Echo::Everything});
}
