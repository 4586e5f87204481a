#pragma once

#include "FlashSteps.h"
#include "Procedure.h"

// A short job on a chip that runs its firmware: the reset sync into the bootloader, then one
// step. The flasher's mac, erase and gain commands.
class ChipJob : public Procedure {
public:
    explicit ChipJob(const ProcedureContext& context);

    void prepare() override {}
    qint32 lineBaud() const override;
    Worker::Outcome run(SerialLine& line) final;

protected:
    // The step after the sync, given the sync's MAC reply line.
    virtual void step(FlashSteps& steps, const QString& macLine) = 0;
    ProcedureSink& sink() { return m_sink; }

private:
    QString m_portName;
    ProcedureLimits m_limits;
    ProcedureSink& m_sink;
    const StopSignal& m_stop;
};

// The sync alone: its MAC reply line is the answer.
class MacJob final : public ChipJob {
public:
    using ChipJob::ChipJob;

private:
    void step(FlashSteps&, const QString&) override {}
};

class EraseJob final : public ChipJob {
public:
    using ChipJob::ChipJob;

private:
    void step(FlashSteps& steps, const QString& macLine) override;
};

// Shows the whole reply line to the gain read.
class GainReadJob final : public ChipJob {
public:
    using ChipJob::ChipJob;

private:
    void step(FlashSteps& steps, const QString& macLine) override;
};

// Writes a table given as text, or the latest one a backup file holds for this chip; the
// chip's table is backed up first, and without a backup nothing is written.
class GainWriteJob final : public ChipJob {
public:
    struct Source {
        QString table;      // a gain text, or
        QString backupFile; // the file to take this chip's latest table from
    };
    GainWriteJob(const ProcedureContext& context, Source source, QString backupPath);

    void prepare() override;

private:
    void step(FlashSteps& steps, const QString& macLine) override;

    Source m_source;
    QString m_backupPath;
};
