#include "ChipJobs.h"

#include "BootloaderEntry.h"
#include "GainBackup.h"

Outcome ChipJob::run(BootloaderLink& link) {
    const MacReply mac = *BootloaderEntry::enter(link, BootloaderEntry::Way::SoftReset);
    step(link, mac);
    return Outcome::Success;
}

void EraseJob::step(BootloaderLink& link, const MacReply&) {
    FlashSteps(link).eraseFlash();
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
    const GainTable table =
        m_table ? *m_table : GainBackup::latestFor(m_source.backupFile, mac.line);
    if (!steps.backUpAndWriteGain(table, mac, oldGain, m_backupPath))
        throw Failure(QStringLiteral("The gain table was not written."));
}
