#pragma once

#include "LiveDownload.h"

// The full flash of a ".fls" image into a chip that runs its firmware: restart into the
// bootloader, show the MAC and the old gain table, keep a backup and write the new table,
// erase the secure boot (and the flash when asked), then the speed switch and the transfer.
class FullFlash final : public Procedure {
public:
    FullFlash(DownloadRequest request, ProcedureLimits limits, ProcedureSink& sink,
              const StopSignal& stop);

    void prepare() override;
    qint32 lineBaud() const override;
    Worker::Outcome run(SerialLine& line) override;

private:
    DownloadRequest m_request;
    ProcedureLimits m_limits;
    ProcedureSink& m_sink;
    const StopSignal& m_stop;
    QByteArray m_image;
};
