/*
 * Runs the short chip jobs: ChipJob::run restarts the chip into the bootloader, then hands the
 * steps and the MAC line to the subclass's step. A job that throws no Failure counts as a success.
 */
#include "ChipJobs.h"

#include "BootFrames.h"
#include "GainBackup.h"
#include "ResetSync.h"

ChipJob::ChipJob(const ProcedureContext& context)
    : m_portName(context.portName)
    , m_limits(context.limits)
    , m_sink(context.sink)
    , m_stop(context.stop) {}

qint32 ChipJob::lineBaud() const {
    return BootLink::SyncBaud;
}

Worker::Outcome ChipJob::run(SerialLine& line) {
    BootLink link(line, m_portName, m_limits, m_sink, m_stop);
    const QString mac = ResetSync(link).sync_Reset();
    FlashSteps steps(link);
    step(steps, mac);
    return Worker::Outcome::Success;
}

void EraseJob::step(FlashSteps& steps, const QString&) {
    steps.erase_flash();
}

void GainReadJob::step(FlashSteps& steps, const QString&) {
    sink().reportMessage(steps.getGain());
}

GainWriteJob::GainWriteJob(const ProcedureContext& context, Source source, QString backupPath)
    : ChipJob(context)
    , m_source(std::move(source))
    , m_backupPath(std::move(backupPath)) {}

void GainWriteJob::prepare() {
    // Called only for its Failure on a malformed table; the result is dropped. A backup file
    // cannot be searched yet, as that needs the MAC line.
    if (m_source.backupFile.isEmpty())
        BootFrames::gainWriteFrameHex(m_source.table);
}

void GainWriteJob::step(FlashSteps& steps, const QString& macLine) {
    const QString oldGain = steps.getGain();
    // The table is looked up before anything is written, so a Failure from the lookup leaves the
    // chip's table unchanged.
    const QString table = m_source.backupFile.isEmpty()
                              ? m_source.table
                              : GainBackup::latestFor(m_source.backupFile, macLine);
    if (!steps.backUpAndSetGain(table, macLine, oldGain, m_backupPath))
        throw Failure(QStringLiteral("The gain table was not written."));
}
