#pragma once

#include "Procedure.h"
#include "StopSignal.h"

#include <QByteArray>
#include <QString>

// What a download is asked to do.
struct DownloadRequest {
    QString imageFile;
    QString portName;
    QString upgradeBaud;
};

// The download of an image into a chip already in its bootloader: the ready signal, the speed
// switch and the XMODEM-1K transfer.
class LiveDownload final : public Procedure {
public:
    LiveDownload(DownloadRequest request, ProcedureLimits limits, ProcedureSink& sink,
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

// The two lines that refuse an upgrade speed outside the supported ones.
QString unsupportedSpeedText(const QString& speed);
