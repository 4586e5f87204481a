#pragma once

#include "operations/FlashSteps.h"
#include "operations/GainBackup.h"
#include "operations/Procedure.h"

// A short job on a chip that runs its firmware: the soft reset into the bootloader, then one
// step. The flasher's mac, erase and gain commands.
class ChipJob : public Procedure {
public:
    Outcome run(BootloaderLink& link) final;

protected:
    // The step after the reset, given the MAC reply it read.
    virtual void step(BootloaderLink& link, const MacReply& mac) = 0;
};

// The reset alone: its MAC reply is the answer, and no reply is a failure.
class ReadMacJob final : public ChipJob {
    void step(BootloaderLink& link, const MacReply& mac) override;
};

class EraseJob final : public ChipJob {
    void step(BootloaderLink& link, const MacReply& mac) override;
};

// Shows the whole reply line to the gain read.
class GainReadJob final : public ChipJob {
    void step(BootloaderLink& link, const MacReply& mac) override;
};

// Writes a table given as text, or one a backup file holds for this chip (the oldest unless
// another entry is asked for); the chip's table is backed up first, and without a backup
// nothing is written.
class GainWriteJob final : public ChipJob {
public:
    struct Source {
        QString table;       // a gain text, or
        QString backupFile;  // the file to take this chip's table from
        int backupEntry = 1; // which of the chip's entries, counted from 1 at the oldest
    };
    GainWriteJob(Source source, QString backupPath);

    void prepare(ProcedureSink& sink) override;

private:
    void step(BootloaderLink& link, const MacReply& mac) override;
    GainTable restoredTable(BootloaderLink& link, const MacReply& mac) const;
    GainBackup::Entry backupEntryFor(const MacReply& mac) const;

    Source m_source;
    QString m_backupPath;
    std::optional<GainTable> m_table;
};
