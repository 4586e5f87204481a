#include "operations/ChipJobs.h"

#include "link/BootloaderEntry.h"

Outcome ChipJob::run(BootloaderLink& link) {
    const MacReply mac = *BootloaderEntry::enter(link, BootloaderEntry::Way::SoftReset);
    step(link, mac);
    return {};
}

void ReadMacJob::step(BootloaderLink&, const MacReply& mac) {
    if (!mac.answered())
        throw Failure(QStringLiteral("The chip did not answer the MAC read.\r\n"),
                      FailureCause::NoAnswer);
}

// The erase is done only once the secure-boot stage is seen to be gone.
void EraseJob::step(BootloaderLink& link, const MacReply&) {
    FlashSteps steps(link);
    steps.eraseFlash();
    steps.requireSecureBootGone();
}

void GainReadJob::step(BootloaderLink& link, const MacReply&) {
    link.sink().reportMessage(FlashSteps(link).showGain());
}

GainWriteJob::GainWriteJob(Source source, QString backupPath)
    : m_source(std::move(source))
    , m_backupPath(std::move(backupPath)) {}

void GainWriteJob::prepare(ProcedureSink&) {
    if (m_source.backupFile.isEmpty())
        m_table = GainTable::fromText(m_source.table);
}

void GainWriteJob::step(BootloaderLink& link, const MacReply& mac) {
    FlashSteps steps(link);
    const QString oldGain = steps.showGain();
    const GainTable table = m_table ? *m_table : restoredTable(link, mac);
    if (!steps.backUpAndWriteGain(table, mac, oldGain, m_backupPath).isEmpty())
        throw Failure(QStringLiteral("The gain table was not written."),
                      FailureCause::GainNotWritten);
}

// A backup without the chip's entry refuses the request, though the port was touched.
GainBackup::Entry GainWriteJob::backupEntryFor(const MacReply& mac) const {
    try {
        return GainBackup::entryFor(m_source.backupFile, mac, m_source.backupEntry);
    } catch (const Failure& failure) {
        throw Failure(failure.text(), FailureCause::RequestRefused);
    }
}

// Read before the chip's table is backed up, so the file may be the backup itself.
GainTable GainWriteJob::restoredTable(BootloaderLink& link, const MacReply& mac) const {
    const GainBackup::Entry entry = backupEntryFor(mac);
    if (entry.skipped.count > 0)
        link.sink().reportMessage(
            QStringLiteral("Skipped lines of %1 that are no backup entry: %2\r\n")
                .arg(m_source.backupFile, entry.skipped.text()));
    link.sink().reportMessage(
        QStringLiteral("Restoring the gain table backed up on %1\r\n").arg(entry.date));
    return entry.table;
}
